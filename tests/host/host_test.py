#!/usr/bin/python3
"""Runs the command-line host as a user does, against a server of its own in this process.

    host_test.py FTP_HOST_PROGRAM [unittest arguments]
"""
import filecmp
import json
import os
import pty
import random
import resource
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer
import logging

PROGRAM = ""
PASSWORD = "pa55 w:rd@x"
SEED = int(os.environ.get("HOST_TEST_SEED", "1"))


class Server:
    """One FTP server on a free port of the loopback interface, serving `folder` to anonymous and to "ann"."""

    def __init__(self, folder, **attributes):
        authorizer = DummyAuthorizer()
        authorizer.add_anonymous(folder, perm="elradfmwMT")
        authorizer.add_user("ann", PASSWORD, folder, perm="elradfmwMT")
        attributes = {"authorizer": authorizer, "commands": [], "auth_failed_timeout": 0, "use_sendfile": False,
                      **attributes}
        base = attributes.pop("base", FTPHandler)

        class Handler(base):
            def pre_process_command(self, line, command, argument):
                self.commands.append(command)
                return super().pre_process_command(line, command, argument)

        for name, value in attributes.items():
            setattr(Handler, name, value)
        self.commands = attributes["commands"]
        self.loop = IOLoop()
        self.server = FTPServer(("127.0.0.1", 0), Handler, ioloop=self.loop)
        self.stopping = False
        self.thread = threading.Thread(target=self._serve)
        self.thread.start()
        self.url = "ftp://127.0.0.1:%d" % self.server.address[1]

    def _serve(self):
        while not self.stopping:
            self.loop.loop(timeout=0.02, blocking=False)
        self.server.close_all()

    def stop(self):
        self.stopping = True
        self.thread.join()


def throttled(bytes_per_second):
    return type("Throttled", (ThrottledDTPHandler,),
                {"read_limit": bytes_per_second, "write_limit": bytes_per_second, "auto_sized_buffers": False})


def meeting_of(count):
    """Uploads that wait until `count` of them go on at once; then tells how many did at most."""
    class Meeting(DTPHandler):
        running, waiting, most = [], [], 0

        def enable_receiving(self, *arguments):
            super().enable_receiving(*arguments)
            Meeting.running.append(self)
            Meeting.most = max(Meeting.most, len(Meeting.running))
            if Meeting.most < count:
                self.del_channel()
                Meeting.waiting.append(self)
            while Meeting.most >= count and Meeting.waiting:
                Meeting.waiting.pop().add_channel(events=self.ioloop.READ)

        def close(self):
            if self in Meeting.running:
                Meeting.running.remove(self)
            super().close()

    return Meeting


def without_machine_listing():
    """Commands of a server that only knows LIST."""
    commands = dict(FTPHandler.proto_cmds)
    for name in ("MLSD", "MLST", "MFMT"):
        del commands[name]
    return commands


def tree_of(folder, changing=False):
    """Paths below `folder` with the kind, bytes and whole seconds of their files. A file that goes meanwhile is
    left out of a tree that is `changing`."""
    found = {}
    for at, directories, files in os.walk(folder):
        for name in directories:
            found[os.path.relpath(os.path.join(at, name), folder)] = None
        for name in files:
            path = os.path.join(at, name)
            try:
                with open(path, "rb") as file:
                    found[os.path.relpath(path, folder)] = (file.read(), int(os.fstat(file.fileno()).st_mtime))
            except FileNotFoundError:
                if not changing:
                    raise
    return found


def fill(folder, seed=1, files=30):
    random.seed(seed)
    for index in range(files):
        at = os.path.join(folder, *["d%d" % random.randrange(3) for _ in range(random.randrange(3))])
        os.makedirs(at, exist_ok=True)
        path = os.path.join(at, "file %d" % index)
        with open(path, "wb") as file:
            file.write(random.randbytes(random.choice([0, 1, 1000, 65535, 65536, 65537, 300000])))
        when = random.randrange(1_000_000_000, 1_700_000_000)
        os.utime(path, (when, when))


class HostTest(unittest.TestCase):
    maxDiff = 2000

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="ftp-host-test-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.remote = os.path.join(self.root, "remote")
        self.local = os.path.join(self.root, "local")
        os.mkdir(self.remote)
        os.mkdir(self.local)

    def start(self, **attributes):
        server = Server(self.remote, **attributes)
        self.addCleanup(server.stop)
        return server

    def write(self, folder, name, content=b"content\n", when=None):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(content)
        if when is not None:
            os.utime(path, (when, when))
        return path

    def host(self, *arguments, code=0, **more):
        """Runs the program to its end; its result."""
        environment = {**os.environ, "TZ": "UTC", **more.pop("environment", {})}
        done = subprocess.run([PROGRAM, *arguments], cwd=more.pop("cwd", self.local), env=environment,
                              stdin=more.pop("stdin", subprocess.DEVNULL), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60, start_new_session=True, **more)
        self.assertEqual(done.returncode, code, "%s: %s" % (arguments, done.stderr.decode(errors="replace")))
        return done

    def on_terminal(self, *arguments, typed=None, environment=None):
        """Runs the program on a terminal of its own; its exit code and everything that it showed."""
        child, terminal = pty.fork()
        if child == 0:
            os.chdir(self.local)
            os.environ.update({"TZ": "UTC", **(environment or {})})
            os.execv(PROGRAM, [PROGRAM, *arguments])
        shown = b""
        while True:
            if typed is not None and b": " in shown:
                os.write(terminal, typed)
                typed = None
            try:
                piece = os.read(terminal, 65536)
            except OSError:
                piece = b""
            if not piece:
                break
            shown += piece
        os.close(terminal)
        return os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]), shown

    def leftovers(self, folder):
        return [name for _, _, files in os.walk(folder) for name in files if name.startswith("ftp-host-")]


class ExitCodes(HostTest):
    def test_a_wrong_argument_is_usage(self):
        for arguments in ([], ["fly"], ["ls"], ["ls", "http://h/"], ["cat", "--range", "z", "ftp://h/f"],
                          ["sync", "a", "b"], ["mv", "ftp://h/a", "x/y"]):
            self.host(*arguments, code=2)

    def test_the_whole_server_is_never_removed_or_moved(self):
        for url in ("ftp://h", "ftp://h/", "ftp://h//", "ftp://h/a/..", "sftp://h/."):
            for arguments in (["rm", "-r", url], ["rm", url], ["rmdir", url], ["mv", url, "x"], ["touch", url]):
                self.assertIn(b"of the whole server is refused", self.host(*arguments, code=2).stderr)

    def test_mv_works_on_one_server(self):
        done = self.host("mv", "ftp://h/a", "ftp://other/b", code=2)
        self.assertIn(b"mv works on one server", done.stderr)

    def test_a_password_in_the_url_is_refused_and_not_repeated(self):
        done = self.host("ls", "ftp://ann:geheim@127.0.0.1:1/", code=2)
        self.assertNotIn(b"geheim", done.stderr)

    def test_a_refused_login_names_the_code_and_the_servers_words(self):
        server = self.start()
        done = self.host("-u", "ann", "ls", server.url, environment={"FTP_PASSWORD": "wrong"}, code=3)
        self.assertIn(b"ACCESS_DENIED (22)", done.stderr)
        self.assertIn(b"530", done.stderr)

    def test_a_server_that_is_not_there_was_not_reached(self):
        with socket.socket() as reserved:
            reserved.bind(("127.0.0.1", 0))
            done = self.host("ls", "ftp://127.0.0.1:%d" % reserved.getsockname()[1], code=4)
        self.assertIn(b"PATH_NOT_FOUND (18)", done.stderr)

    def test_an_unknown_host_was_not_reached(self):
        self.host("ls", "ftp://nowhere.invalid/", code=4)

    def test_a_missing_name_is_not_found_by_any_verb(self):
        server = self.start()
        os.mkdir(os.path.join(self.remote, "d"))
        for path in ("/x", "/d/x", "/x/y/z"):
            for verb in ("ls", "stat", "cat", "get", "rm", "rmdir"):
                self.host(verb, server.url + path, code=5)
            self.host("mv", server.url + path, "other", code=5)
        self.host("mkdir", server.url + "/x/y", code=5)
        self.write(self.local, "f")
        for arguments in (["put", "f"], ["touch"]):
            done = self.host(*arguments, server.url + "/x/y/f", code=5)
            self.assertIn(b"/x/y: not found", done.stderr)

    def test_a_local_file_that_cannot_be_written_is_a_local_error(self):
        server = self.start()
        self.write(self.remote, "f")
        self.host("get", server.url + "/f", "missing/f", code=6)
        os.mkdir(os.path.join(self.local, "f"))
        self.host("get", server.url + "/f", os.path.join(self.local, "f", "..", "nowhere", "f"), code=6)

    def test_a_local_file_that_cannot_be_read_is_a_local_error(self):
        server = self.start()
        self.host("put", "missing", server.url + "/", code=6)
        self.host("sync", "missing", server.url + "/", code=6)

    def test_a_plugin_that_cannot_be_loaded_is_a_local_error(self):
        self.host("--plugin", "/nonexistent/ftp.so", "inspect", code=6)
        self.host("--plugin", PROGRAM, "inspect", code=6)

    def test_a_listing_that_never_comes_runs_into_the_time_limit(self):
        def hang(handler, path):
            return None

        server = self.start(ftp_MLSD=hang)
        begin = time.monotonic()
        done = self.host("--timeout", "1", "ls", server.url, code=124)
        self.assertLess(time.monotonic() - begin, 8)
        self.assertIn(b"listing of " + server.url.encode(), done.stderr)

    def test_ctrl_c_ends_a_listing_that_never_comes(self):
        asked = threading.Event()

        def hang(handler, path):
            asked.set()

        server = self.start(ftp_MLSD=hang)
        running = subprocess.Popen([PROGRAM, "ls", server.url], stderr=subprocess.PIPE)
        self.addCleanup(running.kill)
        self.assertTrue(asked.wait(20))
        running.send_signal(signal.SIGINT)
        self.assertIn(b"cancelled", running.communicate(timeout=20)[1])
        self.assertEqual(running.returncode, 130)

    def test_a_goodbye_that_nobody_answers_keeps_nobody_waiting(self):
        def hang(handler, line):
            return None

        server = self.start(ftp_QUIT=hang)
        self.write(self.remote, "f")
        begin = time.monotonic()
        self.assertEqual(self.host("ls", server.url).stdout, b"f\n")
        self.assertLess(time.monotonic() - begin, 8)  # the plug-in itself waits 10 s

    def test_what_cannot_be_done_is_another_failure(self):
        server = self.start()
        os.mkdir(os.path.join(self.remote, "d"))
        self.write(self.remote, "d/f")
        done = self.host("rmdir", server.url + "/d", code=1)
        self.assertIn(b"FAILED (1)", done.stderr)
        done = self.host("mkdir", server.url + "/d", code=1)
        self.assertIn(b"FOLDER_CREATION_FAILED (5)", done.stderr)
        self.host("rm", server.url + "/d", code=1)
        self.assertTrue(os.path.exists(os.path.join(self.remote, "d", "f")))


class Login(HostTest):
    def setUp(self):
        super().setUp()
        self.write(self.remote, "f")
        self.server = self.start()
        self.with_user = self.server.url.replace("://", "://ann@")

    def test_takes_the_password_from_the_environment(self):
        self.assertEqual(self.host("ls", self.with_user, environment={"FTP_PASSWORD": PASSWORD}).stdout, b"f\n")

    def test_takes_the_password_from_standard_input(self):
        done = subprocess.run([PROGRAM, "--password-stdin", "ls", self.with_user], input=PASSWORD.encode() + b"\n",
                              stdout=subprocess.PIPE, timeout=30)
        self.assertEqual((done.returncode, done.stdout), (0, b"f\n"))

    def test_asks_on_the_terminal_without_echo(self):
        code, shown = self.on_terminal("ls", self.with_user, typed=PASSWORD.encode() + b"\n")
        self.assertEqual(code, 0, shown)
        self.assertIn(b"Password of ann at 127.0.0.1", shown)
        self.assertNotIn(PASSWORD.encode(), shown)
        self.assertTrue(shown.rstrip().endswith(b"f"))

    def test_ctrl_c_at_the_prompt_cancels(self):
        code, _ = self.on_terminal("ls", self.with_user, typed=b"\x03")
        self.assertEqual(code, 130)

    def test_the_trace_holds_the_dialogue_and_no_password(self):
        trace = os.path.join(self.local, "trace")
        self.host("--trace", trace, "ls", self.with_user, environment={"FTP_PASSWORD": PASSWORD})
        with open(trace) as file:
            text = file.read()
        self.assertIn("USER ann", text)
        self.assertIn("MLSD", text)
        self.assertNotIn(PASSWORD, text)
        self.assertEqual(stat.S_IMODE(os.stat(trace).st_mode), 0o600)

    def test_active_mode_reaches_the_plugin(self):
        self.host("--active", "ls", self.server.url)
        self.assertTrue({"EPRT", "PORT"} & set(self.server.commands))
        self.assertNotIn("EPSV", self.server.commands)


class Listing(HostTest):
    def test_inspect_shows_both_documents(self):
        told = json.loads(self.host("--json", "inspect").stdout)
        self.assertEqual((told["version"], told["protocols"]), ("1.0.0", "ftp;ftps;ad_ftp"))
        self.assertEqual([list(field)[0] for field in told["auth_fields"][0]["data"]],
                         ["url", "port", "ssl", "active", "anonymous", "user", "password"])
        self.assertIn(b"proxy_password", self.host("inspect").stdout)

    def test_ls_shows_names_and_with_l_kinds_sizes_and_times(self):
        server = self.start()
        self.write(self.remote, "a b", b"12345", 1709622489)
        os.mkdir(os.path.join(self.remote, "d"))
        self.assertEqual(self.host("ls", server.url).stdout, b"a b\nd\n")
        lines = self.host("ls", "-l", server.url).stdout.decode().splitlines()
        self.assertEqual(lines[0].split(None, 4), ["-", "5", "2024-03-05", "07:08:09", "a b"])
        self.assertTrue(lines[1].startswith("d"))

    def test_ls_of_a_file_shows_the_file(self):
        server = self.start()
        self.write(self.remote, "d/f", b"12345")
        self.assertEqual(self.host("ls", server.url + "/d/f").stdout, b"f\n")

    def test_recursive_listing_ends_at_links_that_lead_up(self):
        server = self.start()
        self.write(self.remote, "d/f")
        os.symlink("..", os.path.join(self.remote, "d", "up"))
        done = self.host("ls", "-R", server.url)
        self.assertEqual(done.stdout, b"/:\nd\n\n/d:\nf\nup\n")
        self.assertIn(b"left out", done.stderr)
        self.assertEqual(self.host("--quiet", "ls", "-R", server.url).stderr, b"")

    def test_stat_tells_files_directories_and_the_root(self):
        server = self.start()
        self.write(self.remote, "d/f", b"12345", 1709622489)
        told = json.loads(self.host("--json", "stat", server.url + "/d/f").stdout)
        self.assertEqual(told, {"name": "f", "path": "/d/f", "type": "file", "size": 5,
                                "modified": "2024-03-05T07:08:09.000Z"})
        self.assertEqual(json.loads(self.host("--json", "stat", server.url + "/d").stdout)["type"], "directory")
        self.assertEqual(json.loads(self.host("--json", "stat", server.url).stdout)["type"], "directory")

    def test_escapes_of_the_url_are_decoded(self):
        server = self.start()
        self.write(self.remote, "a %41#?;/f")
        self.assertEqual(self.host("ls", server.url + "/a%20%2541%23%3f;").stdout, b"f\n")


def hostile_listing(filesystem, basedir, listing, perms, facts, ignore_err=True):
    for name in (b"..", b"../../evil", b"/etc/evil", b"sub/evil", b"", b"\x1b[2Jred", b"fine"):
        yield b"type=file;size=5;modify=20240305070809; " + name + b"\r\n"


class HostileNames(HostTest):
    def setUp(self):
        super().setUp()
        filesystem = type("Hostile", (AbstractedFS,), {"format_mlsx": hostile_listing})
        self.write(self.remote, "fine", b"12345")
        self.server = self.start(abstracted_fs=filesystem)

    def test_are_left_out_of_listings(self):
        done = self.host("ls", self.server.url)
        self.assertEqual(done.stdout, b"\x1b[2Jred\nfine\n")
        self.assertIn(b"3 unusable names", done.stderr)

    def test_cannot_steer_the_terminal(self):
        _, shown = self.on_terminal("ls", self.server.url)
        self.assertIn(b"\\x1B[2Jred", shown)
        self.assertNotIn(b"\x1b[2J", shown)

    def test_never_lead_a_download_out_of_its_target(self):
        target = os.path.join(self.local, "deep", "target")
        os.makedirs(target)
        self.host("get", "-r", self.server.url, target, code=1)  # the transport refuses the control byte
        self.assertEqual(tree_of(self.local), {"deep": None, "deep/target": None,
                                               "deep/target/fine": (b"12345", tree_of(self.remote)["fine"][1])})


class Downloads(HostTest):
    def test_cat_writes_ranges(self):
        server = self.start()
        content = random.Random(1).randbytes(300001)
        self.write(self.remote, "f", content)
        for text, part in (("0-0", content[:1]), ("65536-131071", content[65536:131072]), ("300000-", content[-1:]),
                           ("-7", content[-7:]), ("5-999999999", content[5:]), ("300001-", b"")):
            self.assertEqual(self.host("cat", "--range", text, server.url + "/f").stdout, part, text)
        self.assertEqual(self.host("cat", server.url + "/f").stdout, content)

    def test_cat_into_a_closed_pipe_ends_quietly(self):
        server = self.start()
        self.write(self.remote, "f", bytes(5_000_000))
        reading = subprocess.Popen([PROGRAM, "cat", server.url + "/f"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        reading.stdout.read(10)
        reading.stdout.close()
        self.assertEqual(reading.stderr.read(), b"")
        reading.stderr.close()
        self.assertEqual(reading.wait(20), -signal.SIGPIPE)

    def test_get_takes_a_file_with_its_time(self):
        server = self.start()
        for size in (0, 1, 65535, 65536, 65537, 1000000):
            self.write(self.remote, "f", random.Random(size).randbytes(size), 1709622489)
            self.host("get", server.url + "/f")
            self.assertEqual(tree_of(self.local), tree_of(self.remote), size)

    def test_get_writes_where_it_is_told(self):
        server = self.start()
        self.write(self.remote, "f")
        os.mkdir(os.path.join(self.local, "d"))
        self.host("get", server.url + "/f", "d")
        self.host("get", server.url + "/f", "g")
        self.assertEqual(sorted(tree_of(self.local)), ["d", "d/f", "g"])

    def test_get_stores_nothing_when_the_disk_takes_no_more(self):
        def small_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100_000, 100_000))

        server = self.start()
        self.write(self.remote, "f", bytes(300_000))
        self.write(self.local, "f", b"old")
        for arguments in (["get", server.url + "/f"], ["get", "-r", server.url, "."], ["sync", server.url, "."]):
            done = self.host(*arguments, code=6, preexec_fn=small_disk)
            self.assertIn(b"f: File too large", done.stderr)
            self.assertEqual(tree_of(self.local)["f"][0], b"old")

    def test_get_leaves_nothing_behind_when_the_server_sends_nothing(self):
        def refuse(handler, path):
            handler.respond("550 Not today.")

        server = self.start(ftp_RETR=refuse)
        self.write(self.remote, "f")
        done = self.host("get", server.url + "/f", code=1)
        self.assertIn(b"550 Not today.", done.stderr)
        self.assertEqual(os.listdir(self.local), [])

    def test_get_replaces_a_link_and_spares_what_it_leads_to(self):
        server = self.start()
        self.write(self.remote, "f")
        self.write(self.local, "precious", b"precious")
        os.symlink("precious", os.path.join(self.local, "f"))
        self.host("get", server.url + "/f", os.path.join(self.local, "f"))
        self.assertEqual(tree_of(self.local)["precious"][0], b"precious")
        self.assertFalse(os.path.islink(os.path.join(self.local, "f")))

    def test_get_never_replaces_a_special_file(self):
        server = self.start()
        self.write(self.remote, "f")
        pipe = os.path.join(self.local, "f")
        os.mkfifo(pipe)
        for arguments in (["get", server.url + "/f", pipe], ["get", "-r", server.url, "."], ["sync", server.url, "."]):
            done = self.host(*arguments, code=6)
            self.assertIn(b"not a regular file", done.stderr)
            self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode))
        self.assertEqual(self.leftovers(self.local), [])

    def test_get_never_replaces_a_link_to_a_special_file(self):
        server = self.start()
        self.write(self.remote, "f")
        link = os.path.join(self.local, "f")  # as /dev/stdout is one
        os.symlink("pipe", link)
        os.mkfifo(os.path.join(self.local, "pipe"))
        for arguments in (["get", server.url + "/f", link], ["get", "-r", server.url, "."], ["sync", server.url, "."]):
            done = self.host(*arguments, code=6)
            self.assertIn(b"not a regular file", done.stderr)
            self.assertTrue(os.path.islink(link))

    def test_get_r_takes_directories_that_look_alike(self):
        server = self.start()
        self.write(self.remote, "a/a/a/f")
        for path in ("a/a/a", "a/a", "a"):
            os.utime(os.path.join(self.remote, path), (1_600_000_000, 1_600_000_000))
        self.host("get", "-r", server.url, "out")
        self.assertEqual(tree_of(os.path.join(self.local, "out")), tree_of(self.remote))

    def test_get_r_takes_a_tree_and_resume_skips_what_is_complete(self):
        server = self.start()
        fill(self.remote)
        told = json.loads(self.host("--json", "get", "-r", server.url, "out").stdout)
        self.assertEqual(told["files"], 30)
        self.assertEqual(tree_of(os.path.join(self.local, "out")), tree_of(self.remote))
        told = json.loads(self.host("--json", "get", "-r", "--resume", server.url, "out").stdout)
        self.assertEqual((told["files"], told["skipped"]), (0, 30))

    def test_get_r_leaves_out_temporary_files_and_removes_its_own(self):
        server = self.start()
        left = "ftp-host-%s-%s.part" % ("0" * 16, "1" * 16)
        self.write(self.remote, left)
        self.write(self.remote, "f")
        self.write(self.local, "out/" + left, b"of another version")
        self.host("get", "-r", "--resume", server.url, "out")
        self.assertEqual(sorted(tree_of(os.path.join(self.local, "out"))), ["f", left])
        self.host("get", "-r", server.url, "out")
        self.assertEqual(sorted(tree_of(os.path.join(self.local, "out"))), ["f"])

    def test_resume_skips_what_is_complete_where_a_listing_rounds_times(self):
        server = self.start(proto_cmds=without_machine_listing())
        fill(self.remote, files=5)
        self.host("get", "-r", server.url, "out")
        told = json.loads(self.host("--json", "get", "-r", "--resume", server.url, "out").stdout)
        self.assertEqual((told["files"], told["skipped"]), (0, 5))

    def test_get_r_does_not_follow_links_in_its_target(self):
        server = self.start()
        self.write(self.remote, "d/f")
        outside = os.path.join(self.root, "outside")
        os.mkdir(outside)
        os.symlink(outside, os.path.join(self.local, "d"))
        self.host("get", "-r", server.url, ".", code=6)
        self.assertEqual(os.listdir(outside), [])

    def test_works_with_a_server_that_only_knows_list(self):
        server = self.start(proto_cmds=without_machine_listing())
        fill(self.remote)
        os.symlink("d0", os.path.join(self.remote, "link"))
        self.host("get", "-r", server.url, "out")
        self.assertNotIn("MLSD", server.commands)
        self.assertTrue(filecmp.dircmp(self.remote, os.path.join(self.local, "out")).same_files)
        self.assertEqual(tree_of(os.path.join(self.local, "out", "d0")), tree_of(os.path.join(self.remote, "d0")))

    def interrupted_download(self, size=2_000_000):
        """A partial file of f, from a run that Ctrl-C ended."""
        slow = self.start(dtp_handler=throttled(400_000))
        self.write(self.remote, "f", random.Random(7).randbytes(size), 1709622489)
        running = subprocess.Popen([PROGRAM, "get", slow.url + "/f"], cwd=self.local, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while sum(os.path.getsize(os.path.join(self.local, name)) for name in self.leftovers(self.local)) < 200_000:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.01)
        running.send_signal(signal.SIGINT)
        begin = time.monotonic()
        self.assertEqual(running.wait(20), 130)
        self.assertLess(time.monotonic() - begin, 5)
        self.assertIn(b"cancelled", running.stderr.read())
        running.stderr.close()
        self.assertEqual(len(self.leftovers(self.local)), 1)
        self.assertFalse(os.path.exists(os.path.join(self.local, "f")))
        return slow

    def test_ctrl_c_cancels_and_resume_continues(self):
        server = self.interrupted_download()
        told = json.loads(self.host("--json", "get", "--resume", server.url + "/f").stdout)
        self.assertGreaterEqual(told["resumed_bytes"], 200_000)
        self.assertEqual(told["resumed_bytes"] + told["bytes"], 2_000_000)
        self.assertEqual(tree_of(self.local), tree_of(self.remote))

    def test_resume_starts_over_when_the_file_has_changed(self):
        server = self.interrupted_download()
        self.write(self.remote, "f", random.Random(8).randbytes(2_000_000), 1709622490)
        told = json.loads(self.host("--json", "get", "--resume", server.url + "/f").stdout)
        self.assertEqual(told["resumed_bytes"], 0)
        self.assertEqual(tree_of(self.local), tree_of(self.remote))

    def test_the_speed_limit_reaches_the_plugin(self):
        server = self.start()
        self.write(self.remote, "f", bytes(4_000_000))
        begin = time.monotonic()
        self.host("--limit-rate", "1M", "get", server.url + "/f")
        self.assertGreater(time.monotonic() - begin, 1)  # the transport lets the first 1.6 MB pass

    def changed_meanwhile(self, mode):
        """Downloads f while it is opened in `mode` and 100 bytes are written into it; how the run ended."""
        path = self.write(self.remote, "f", bytes(2_500_000), 1_600_000_000)
        server = self.start(dtp_handler=throttled(1_000_000))
        running = subprocess.Popen([PROGRAM, "get", server.url + "/f"], cwd=self.local, stderr=subprocess.PIPE)
        while not self.leftovers(self.local):
            time.sleep(0.005)
        with open(path, mode) as file:
            file.write(b"x" * 100)
        return running.communicate(timeout=30)[1], running.returncode

    def test_a_file_that_is_overwritten_meanwhile_is_reported(self):
        complaint, code = self.changed_meanwhile("r+b")
        self.assertIn(b"changed on the server while it was read: FILE_READ_FAILED (8)", complaint)
        self.assertEqual(code, 1)
        self.assertFalse(os.path.exists(os.path.join(self.local, "f")))

    def test_a_file_that_grows_meanwhile_is_stored_as_it_was(self):
        complaint, code = self.changed_meanwhile("ab")
        self.assertEqual((complaint, code), (b"", 0))
        self.assertEqual(tree_of(self.local)["f"], (bytes(2_500_000), 1_600_000_000))

    def test_a_file_that_shrinks_meanwhile_is_reported(self):
        path = self.write(self.remote, "f", bytes(8_000_000))
        server = self.start(dtp_handler=throttled(1_000_000))
        running = subprocess.Popen([PROGRAM, "get", server.url + "/f"], cwd=self.local, stderr=subprocess.PIPE)
        while not self.leftovers(self.local):
            time.sleep(0.005)
        os.truncate(path, 100_000)
        complaint = running.communicate(timeout=30)[1]
        self.assertEqual(running.returncode, 1)
        self.assertIn(b"changed on the server while it was read: FILE_READ_FAILED (8)", complaint)
        self.assertFalse(os.path.exists(os.path.join(self.local, "f")))


class Output(HostTest):
    def setUp(self):
        super().setUp()
        self.write(self.remote, "f", bytes(1_500_000))
        self.server = self.start(dtp_handler=throttled(700_000))

    def test_progress_shows_on_a_terminal(self):
        code, shown = self.on_terminal("get", self.server.url + "/f")
        self.assertEqual(code, 0, shown)
        self.assertRegex(shown, rb"f +\d+%.*MiB.*KiB/s.*\d:\d\d left")

    def test_no_progress_in_a_pipe_or_when_quiet(self):
        done = self.host("get", self.server.url + "/f")
        self.assertEqual((done.stdout, done.stderr), (b"", b""))
        code, shown = self.on_terminal("--quiet", "get", self.server.url + "/f")
        self.assertEqual((code, shown), (0, b""))


class Changes(HostTest):
    def test_put_stores_a_file_with_its_time(self):
        server = self.start()
        for size in (0, 1, 65535, 65536, 65537, 1000000):
            self.write(self.local, "f", random.Random(size).randbytes(size), 1709622489)
            self.host("put", "f", server.url + "/")
            self.assertEqual(tree_of(self.remote), tree_of(self.local), size)

    def test_put_takes_a_directory_or_a_name(self):
        server = self.start()
        os.mkdir(os.path.join(self.remote, "d"))
        self.write(self.local, "f")
        self.host("put", "f", server.url + "/d")
        self.host("put", "f", server.url + "/g")
        done = self.host("put", "f", server.url + "/missing/", code=5)
        self.assertIn(b"/missing: not found: FILE_NOT_FOUND (17)", done.stderr)
        done = self.host("mv", server.url + "/g", server.url + "/missing/", code=5)
        self.assertIn(b"/missing: not found: FILE_NOT_FOUND (17)", done.stderr)
        self.assertEqual(sorted(tree_of(self.remote)), ["d", "d/f", "g"])

    def test_a_file_that_is_named_as_a_directory_is_not_replaced(self):
        server = self.start()
        self.write(self.remote, "g", b"precious")
        self.write(self.local, "f")
        done = self.host("put", "f", server.url + "/g/", code=2)
        self.assertIn(b"/g is a file", done.stderr)
        self.write(self.remote, "h", b"other")
        done = self.host("mv", server.url + "/h", server.url + "/g/", code=2)
        self.assertIn(b"/g is a file", done.stderr)
        self.assertEqual({name: entry[0] for name, entry in tree_of(self.remote).items()},
                         {"g": b"precious", "h": b"other"})

    def test_put_replaces_where_the_server_refuses_to_rename_over_a_file(self):
        def refuse(handler, path):
            if os.path.lexists(path):
                handler.respond("550 It exists.")
                return None
            return FTPHandler.ftp_RNTO(handler, path)

        server = self.start(ftp_RNTO=refuse)
        self.write(self.remote, "f", b"old")
        self.write(self.local, "f", b"new content", 1709622489)
        self.host("put", "f", server.url + "/")
        self.assertEqual(tree_of(self.remote), tree_of(self.local))

    def test_put_keeps_the_only_copy_when_the_server_refuses_every_rename(self):
        def refuse(handler, path):
            handler.respond("550 Never.")

        server = self.start(ftp_RNTO=refuse)
        self.write(self.remote, "f", b"old")
        self.write(self.local, "f", b"new content")
        self.host("put", "f", server.url + "/", code=1)
        self.assertEqual([entry[0] for entry in tree_of(self.remote).values()], [b"new content"])

    def test_put_believes_the_listing_when_the_answer_to_a_rename_is_lost(self):
        def answer_wrongly(handler, path):
            os.rename(handler._rnfr, path)
            handler._rnfr = None
            handler.respond("451 Lost track.")

        server = self.start(ftp_RNTO=answer_wrongly)
        self.write(self.remote, "f", b"old")
        self.write(self.local, "f", b"new content")
        self.host("put", "f", server.url + "/")
        self.assertEqual(tree_of(self.remote), tree_of(self.local))

    def test_put_leaves_the_old_file_when_the_server_takes_none(self):
        def refuse(handler, path, mode="w"):
            handler.respond("552 Quota exceeded.")

        server = self.start(ftp_STOR=refuse)
        self.write(self.remote, "f", b"old")
        self.write(self.local, "f", b"new content")
        done = self.host("put", "f", server.url + "/", code=1)
        self.assertIn(b"FILE_WRITE_FAILED (9)", done.stderr)
        self.assertIn(b"552", done.stderr)
        self.assertEqual({name: entry[0] for name, entry in tree_of(self.remote).items()}, {"f": b"old"})

    def test_put_notices_a_file_that_changes_while_it_is_sent(self):
        server = self.start(dtp_handler=throttled(1_000_000))
        self.write(self.remote, "f", b"old")
        path = self.write(self.local, "f", bytes(3_000_000))
        sending = subprocess.Popen([PROGRAM, "put", "f", server.url + "/"], cwd=self.local, stderr=subprocess.PIPE)
        while not self.leftovers(self.remote):
            time.sleep(0.005)
        with open(path, "r+b") as file:
            file.write(b"new")
        complaint = sending.communicate(timeout=30)[1]
        self.assertEqual(sending.returncode, 6)
        self.assertIn(b"f: changed while it was sent", complaint)
        self.assertEqual({name: entry[0] for name, entry in tree_of(self.remote).items()}, {"f": b"old"})

    def test_put_notices_that_the_server_kept_only_a_part(self):
        server = self.start(on_file_received=lambda handler, path: os.truncate(path, 3))
        self.write(self.remote, "f", b"old")
        self.write(self.local, "f", b"new content")
        done = self.host("put", "f", server.url + "/", code=1)
        self.assertIn(b"the server holds 3 of 11 bytes: FILE_WRITE_FAILED (9)", done.stderr)
        self.assertEqual({name: entry[0] for name, entry in tree_of(self.remote).items()}, {"f": b"old"})

    def test_put_follows_the_link_that_it_is_given(self):
        server = self.start()
        self.write(self.local, "d/f", b"behind it")
        os.symlink("d/f", os.path.join(self.local, "link"))
        self.host("put", "link", server.url + "/")
        self.assertEqual(tree_of(self.remote)["link"][0], b"behind it")

    def test_put_stores_the_file_when_only_its_time_is_refused(self):
        def refuse(handler, path, timeval):
            handler.respond("550 No times today.")

        server = self.start(ftp_MFMT=refuse)
        self.write(self.remote, "f", b"old")
        self.write(self.local, "f", b"new content")
        done = self.host("put", "f", server.url + "/", code=1)
        self.assertIn(b"stored, but its time cannot be set", done.stderr)
        self.assertIn(b"550 No times today.", done.stderr)
        self.assertEqual({name: entry[0] for name, entry in tree_of(self.remote).items()}, {"f": b"new content"})

    def test_touch_never_empties_a_file_that_is_not_listed(self):
        def hide(filesystem, basedir, listing, perms, facts, ignore_err=True):
            return iter([b"type=file;size=1;modify=20240305070809; other\r\n"])

        server = self.start(abstracted_fs=type("Hiding", (AbstractedFS,), {"format_mlsx": hide}))
        self.write(self.remote, "f", b"precious")
        self.host("touch", "--time", "2024-03-05T07:08:09Z", server.url + "/f")
        self.assertEqual(tree_of(self.remote)["f"], (b"precious", 1709622489))

    def test_put_removes_what_a_killed_run_left_of_the_same_file(self):
        server = self.start(dtp_handler=throttled(300_000))
        self.write(self.local, "f", bytes(2_000_000))
        running = subprocess.Popen([PROGRAM, "put", "f", server.url + "/"], cwd=self.local)
        while not self.leftovers(self.remote):
            time.sleep(0.01)
        running.kill()
        running.wait()
        self.write(self.local, "f", b"short")
        self.host("put", "f", server.url + "/")
        self.assertEqual(sorted(tree_of(self.remote)), ["f"])

    def test_mkdir_rmdir_mv_touch_and_rm(self):
        server = self.start()
        self.host("mkdir", server.url + "/a")
        self.host("mkdir", "-p", server.url + "/a/b/c")
        self.host("mkdir", "-p", server.url + "/a/b/c")
        self.host("touch", "--time", "2024-03-05T07:08:09Z", server.url + "/a/f")
        self.assertEqual(tree_of(self.remote)["a/f"], (b"", 1709622489))
        self.host("mv", server.url + "/a/f", "g")
        self.host("mv", server.url + "/a/g", server.url + "/a/b")
        self.host("mv", server.url + "/a/b", server.url + "/b2")
        self.assertEqual(sorted(tree_of(self.remote)), ["a", "b2", "b2/c", "b2/g"])
        self.host("rm", server.url + "/b2/g")
        self.host("rmdir", server.url + "/b2/c")
        self.host("rm", "-r", server.url + "/a")
        self.assertEqual(sorted(tree_of(self.remote)), ["b2"])

    def test_rm_r_removes_links_and_not_what_they_lead_to(self):
        server = self.start()
        self.write(self.remote, "precious/f")
        self.write(self.remote, "d/e/f")
        os.symlink("../precious", os.path.join(self.remote, "d", "link"))
        self.host("rm", "-r", server.url + "/d")
        self.assertEqual(sorted(tree_of(self.remote)), ["precious", "precious/f"])

    def test_touch_says_when_the_server_takes_no_times(self):
        server = self.start(proto_cmds=without_machine_listing(), _extra_feats=[])
        self.write(self.remote, "f")
        done = self.host("touch", server.url + "/f", code=1)
        self.assertIn(b"NOT_SUPPORTED (6)", done.stderr)


class Sync(HostTest):
    def sync(self, source, target, *options, code=0):
        return json.loads(self.host("--json", "sync", source, target, *options, code=code).stdout)

    def check_both_ways(self, server):
        source = os.path.join(self.local, "source")
        os.mkdir(source)
        fill(source)
        self.write(source, ".hidden/.f")
        self.assertEqual(self.sync(source, server.url + "/up")["copied"], 31)
        up = {path: entry and entry[0] for path, entry in tree_of(os.path.join(self.remote, "up")).items()}
        self.assertEqual(up, {path: entry and entry[0] for path, entry in tree_of(source).items()})
        self.assertEqual(self.sync(source, server.url + "/up", "--delete")["actions"], [])
        self.assertEqual(self.sync(server.url + "/up", "down")["copied"], 31)
        self.assertEqual(tree_of(os.path.join(self.local, "down")), tree_of(os.path.join(self.remote, "up")))
        self.assertEqual(self.sync(server.url + "/up", "down", "--delete")["actions"], [])

    def test_a_second_run_transfers_nothing(self):
        self.check_both_ways(self.start())

    def test_a_second_run_transfers_nothing_without_mlsd_and_mfmt(self):
        self.check_both_ways(self.start(proto_cmds=without_machine_listing()))

    def test_transfers_what_differs_and_removes_with_delete(self):
        server = self.start()
        for name in ("same", "size", "time", "type/x"):
            self.write(self.local, "s/" + name, b"12345", 1_600_000_000)
        self.sync("s", server.url)
        self.write(self.remote, "size", b"1", 1_600_000_000)
        self.write(self.remote, "time", b"54321", 1_600_000_001)
        self.write(self.remote, "extra/deep/x")
        told = self.sync("s", server.url, "--dry-run", "--delete")
        self.assertEqual([(action["action"], action["path"]) for action in told["actions"]],
                         [("copy", "size"), ("copy", "time"), ("remove", "extra")])
        self.assertEqual(told["dry_run"], True)
        self.assertIn("extra/deep/x", tree_of(self.remote))
        self.assertEqual(self.sync("s", server.url)["copied"], 2)
        self.assertIn("extra/deep/x", tree_of(self.remote))
        self.assertEqual(self.sync("s", server.url, "--delete")["removed"], 1)
        self.assertEqual(tree_of(self.remote), tree_of(os.path.join(self.local, "s")))

    def test_the_window_widens_what_counts_as_equal(self):
        server = self.start()
        self.write(self.local, "s/f", when=1_600_000_000)
        self.write(self.remote, "f", when=1_600_000_002)
        self.assertEqual(self.sync("s", server.url, "--modify-window", "2")["actions"], [])
        self.assertEqual(self.sync("s", server.url, "--modify-window", "1")["copied"], 1)

    def test_copies_as_many_files_at_a_time_as_it_is_told(self):
        for index in range(8):
            self.write(self.local, "s/%d" % index, bytes(25_000))
        for count in (1, 4):
            meeting = meeting_of(count)
            self.sync("s", self.start(dtp_handler=meeting).url + "/%d" % count, "--parallel", str(count))
            self.assertEqual(meeting.most, count)

    def test_an_edit_in_the_second_of_the_copy_is_seen(self):
        server = self.start()
        for folder, source, target in ((os.path.join(self.local, "s"), "s", server.url + "/up"),
                                       (os.path.join(self.remote, "r"), server.url + "/r", "down")):
            while time.time() % 1 > 0.1:
                time.sleep(0.01)
            self.write(folder, "f", b"one")
            self.assertEqual(self.sync(source, target)["copied"], 1)
            self.write(folder, "f", b"two")
            self.assertEqual(self.sync(source, target)["copied"], 1, source)

    def test_patterns_choose_on_both_sides(self):
        server = self.start()
        for name in ("a.txt", "b.bin", "d/c.txt", "d/c.tmp", "build/x.txt"):
            self.write(self.local, "s/" + name)
        self.write(self.remote, "t/old.txt")
        self.write(self.remote, "t/old.tmp")
        self.sync("s", server.url + "/t", "--include", "*.txt", "--include", "*.tmp", "--exclude", "*.tmp",
                  "--exclude", "build/", "--delete")
        self.assertEqual(sorted(tree_of(os.path.join(self.remote, "t"))), ["a.txt", "d", "d/c.txt", "old.tmp"])

    def test_tells_what_it_removed_of_a_directory_that_keeps_something(self):
        server = self.start()
        os.mkdir(os.path.join(self.local, "s"))
        for name in ("extra/a.tmp", "extra/deep/x", "extra/y", "gone/z"):
            self.write(self.remote, name)
        told = self.sync("s", server.url, "--delete", "--exclude", "*.tmp")
        self.assertEqual(told["removed"], 3)
        self.assertEqual([(action["path"], action["type"]) for action in told["actions"]],
                         [("extra/deep", "directory"), ("extra/y", "file"), ("gone", "directory")])
        self.assertEqual(sorted(tree_of(self.remote)), ["extra", "extra/a.tmp"])
        self.assertEqual(self.sync("s", server.url, "--delete", "--exclude", "*.tmp")["actions"], [])

    def test_removes_nothing_after_a_failure(self):
        def refuse(handler, path, mode="w"):
            handler.respond("552 Quota exceeded.")

        server = self.start(ftp_STOR=refuse)
        self.write(self.local, "s/f")
        self.write(self.remote, "extra")
        told = self.sync("s", server.url, "--delete", code=1)
        self.assertEqual((told["failed"], told["removed"]), (1, 0))
        self.assertEqual(sorted(tree_of(self.remote)), ["extra"])

    def links_of_the_server(self):
        """A server that lists links as directories, as others do."""
        def format_mlsx(filesystem, basedir, listing, perms, facts, ignore_err=True):
            for line in AbstractedFS.format_mlsx(filesystem, basedir, listing, perms, facts, ignore_err):
                name = line.split(b"; ", 1)[1].strip().decode()
                if os.path.islink(os.path.join(basedir, name)):
                    line = line.replace(b"type=file", b"type=dir")
                yield line

        return type("Links", (AbstractedFS,), {"format_mlsx": format_mlsx})

    def test_a_servers_link_to_a_file_stays_the_file_that_it_became(self):
        server = self.start(abstracted_fs=self.links_of_the_server())
        self.write(self.remote, "f", b"12345", 1_600_000_000)
        os.symlink("f", os.path.join(self.remote, "link"))
        self.assertEqual(self.sync(server.url, "t")["copied"], 2)
        self.assertEqual(self.sync(server.url, "t")["actions"], [])
        self.assertEqual(self.sync(server.url, "t", "--delete")["actions"], [])

    def test_delete_removes_nothing_in_the_way_of_what_cannot_be_read(self):
        def refuse(handler, path):
            if os.path.basename(path) in ("x", "y"):
                handler.respond("550 Permission denied.")
                return None
            return FTPHandler.ftp_MLSD(handler, path)

        server = self.start(ftp_MLSD=refuse)
        os.makedirs(os.path.join(self.remote, "x"))
        os.makedirs(os.path.join(self.remote, "y"))
        self.write(self.remote, "z")
        self.write(self.local, "t/x", b"precious")
        self.write(self.local, "t/z/precious")
        told = self.sync(server.url, "t", "--delete", code=1)
        self.assertEqual(told["removed"], 0)
        self.assertEqual(sorted(tree_of(os.path.join(self.local, "t"))), ["x", "z", "z/precious"])

    def test_delete_does_not_believe_an_empty_listing_of_a_directory_that_is_not(self):
        def nothing(filesystem, basedir, listing, perms, facts, ignore_err=True):
            if os.path.basename(basedir) == "closed":
                return iter([])
            return AbstractedFS.format_mlsx(filesystem, basedir, listing, perms, facts, ignore_err)

        server = self.start(abstracted_fs=type("Closed", (AbstractedFS,), {"format_mlsx": nothing}))
        for folder in (self.remote, os.path.join(self.local, "t")):
            self.write(folder, "closed/f", when=1_600_000_000)
            self.write(folder, "g", when=1_600_000_000)
        self.write(self.local, "t/extra")
        for option in ([], ["--dry-run"]):
            done = self.host("sync", "--delete", *option, server.url, "t", code=1)
            self.assertIn(b"closed: listed as empty, and yet it holds f", done.stderr)
            self.assertEqual(sorted(tree_of(os.path.join(self.local, "t"))), ["closed", "closed/f", "extra", "g"])

    def test_delete_spares_what_the_source_only_hides(self):
        def hide(filesystem, basedir, listing, perms, facts, ignore_err=True):
            shown = [name for name in listing if not name.startswith(".")]
            return AbstractedFS.format_mlsx(filesystem, basedir, shown, perms, facts, ignore_err)

        server = self.start(abstracted_fs=type("Hiding", (AbstractedFS,), {"format_mlsx": hide}))
        for name in (".dot", ".dir/f", "g"):
            self.write(self.local, "t/" + name, when=1_600_000_000)
        self.sync("t", server.url)
        self.write(self.local, "t/.gone")
        told = self.sync(server.url, "t", "--delete")
        self.assertEqual([action["path"] for action in told["actions"]], [".gone"])
        self.assertEqual(tree_of(os.path.join(self.local, "t")), tree_of(self.remote))

    def test_tells_of_names_that_cannot_be_used(self):
        filesystem = type("Hostile", (AbstractedFS,), {"format_mlsx": hostile_listing})
        self.write(self.remote, "fine", b"12345")
        server = self.start(abstracted_fs=filesystem)
        done = self.host("sync", server.url, "t", code=1)
        self.assertIn(b"3 unusable names", done.stderr)

    def test_delete_spares_what_a_link_leads_to(self):
        server = self.start()
        self.write(self.remote, "precious/f")
        os.mkdir(os.path.join(self.remote, "t"))
        os.symlink("../precious", os.path.join(self.remote, "t", "link"))
        os.mkdir(os.path.join(self.local, "s"))
        self.sync("s", server.url + "/t", "--delete")
        self.assertEqual(sorted(tree_of(self.remote)), ["precious", "precious/f", "t"])

    def test_deletes_local_links_and_not_what_they_lead_to(self):
        server = self.start()
        outside = os.path.join(self.root, "outside")
        self.write(outside, "f")
        os.mkdir(os.path.join(self.local, "t"))
        os.symlink(outside, os.path.join(self.local, "t", "link"))
        self.sync(server.url, "t", "--delete")
        self.assertEqual(os.listdir(os.path.join(self.local, "t")), [])
        self.assertEqual(os.listdir(outside), ["f"])

    def kill_and_repeat(self, source, target, source_folder, target_folder, seed):
        """Changes the source, kills a run at a random moment, runs again: both trees must be equal."""
        chance = random.Random(seed)
        duration = 0.3
        killed = 0
        for turn in range(50):
            fill(source_folder, seed=seed + turn, files=12)
            if turn % 3 == 0:
                shutil.rmtree(os.path.join(source_folder, "d%d" % chance.randrange(3)), ignore_errors=True)
            begin = time.monotonic()
            running = subprocess.Popen([PROGRAM, "--quiet", "sync", "--delete", source, target], cwd=self.local,
                                       stderr=subprocess.PIPE)
            try:
                running.wait(timeout=chance.uniform(0, duration))
                duration = max(0.05, time.monotonic() - begin)
            except subprocess.TimeoutExpired:
                running.kill()
                killed += 1
                running.wait()
            running.stderr.close()
            # The server still carries out what the killed run has asked for: files may go meanwhile.
            for path, entry in tree_of(target_folder, changing=True).items():
                if entry and not os.path.basename(path).startswith("ftp-host-"):
                    self.assertIn(len(entry[0]), (0, 1, 1000, 65535, 65536, 65537, 300000), "a cut file: " + path)
            self.host("--quiet", "sync", "--delete", source, target)
            self.assertEqual(tree_of(target_folder), tree_of(source_folder), "turn %d, seed %d" % (turn, seed))
        self.assertGreater(killed, 10)

    def test_uploads_killed_at_50_random_moments_end_in_equal_trees(self):
        server = self.start()
        source = os.path.join(self.local, "s")
        os.mkdir(source)
        self.kill_and_repeat(source, server.url, source, self.remote, SEED)

    def test_downloads_killed_at_50_random_moments_end_in_equal_trees(self):
        server = self.start()
        target = os.path.join(self.local, "t")
        os.mkdir(target)
        self.kill_and_repeat(server.url, target, self.remote, target, SEED + 1000)


if __name__ == "__main__":
    logging.disable(logging.CRITICAL)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
