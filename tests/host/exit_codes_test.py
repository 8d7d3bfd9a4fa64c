"""How a run of the command-line host ends: exit codes and messages."""
import os
import signal
import socket
import threading
import time

from host_fixture import HostTest, main, silence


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
        self.host("--plugin", self.program, "inspect", code=6)

    def test_a_listing_that_never_comes_runs_into_the_time_limit(self):
        server = self.start(ftp_MLSD=silence)
        begin = time.monotonic()
        done = self.host("--timeout", "1", "ls", server.url, code=124)
        self.assertLess(time.monotonic() - begin, 8)
        self.assertIn(b"listing of " + server.url.encode(), done.stderr)

    def test_ctrl_c_ends_a_listing_that_never_comes(self):
        asked = threading.Event()

        def hang(handler, path):
            asked.set()

        server = self.start(ftp_MLSD=hang)
        running = self.begin("ls", server.url)
        self.assertTrue(asked.wait(20))
        running.send_signal(signal.SIGINT)
        self.assertIn(b"cancelled", running.communicate(timeout=20)[1])
        self.assertEqual(running.returncode, 130)

    def test_a_goodbye_that_nobody_answers_keeps_nobody_waiting(self):
        server = self.start(ftp_QUIT=silence)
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


if __name__ == "__main__":
    main()
