/*
 * Exercises the file, command and flash partition helpers on real files and processes, including
 * killed writers, full disks and failing tools. Writes are expected to leave either the old
 * content or the whole new one, even when several processes write at once. The flash tests pack
 * the session file into an archive and hand it to flashkeeper, or to a replacement script that
 * records what it was given. Child processes made with fork supply the competing and the killed
 * callers.
 */
#include "support/fs.h"

#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "fixtures/router.h"
#include "fixtures/system.h"

// A sanitizer would end the process where an allocation is to fail. These run before it is ready, so may call nothing.
extern "C" const char* __asan_default_options() {
    // The test that reads a file of 2^60 bytes depends on this: the oversized request has to come
    // back as null for fs::read to report it.
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using namespace fixtures;
using namespace morvik;

const std::string archive = "/tmp/morvik_qx_session.tar.gz";

using Files = On_router;
using Commands = On_router;

// Gives the octal mode and the numeric owner with stat's newline, so a private file of root reads
// "600 0\n".
std::string mode_and_owner(const std::string& path) {
    return output_of("stat -c '%a %u' " + path);
}

// Starts a process that exits with the result of `work`.
pid_t in_process(const std::function<int()>& work) {
    const pid_t child = fork();
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    if (child == 0) _exit(work());
    return child;
}

// Returns the raw status, not the exit code. A clean exit is 0 and a death by SIGKILL equals
// SIGKILL, so both compare directly, whereas exit code 1 would appear as 256. The value stays -1
// if waiting fails.
int wait_status(pid_t child) {
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(Files, come_back_as_written_up_to_a_zero_byte) {
    std::string text = "earlier";
    // The s suffix carries the zero byte into the third text. write stores all seven bytes, but
    // read hands back only the three before it.
    for (const auto& [written, read] : {std::pair{"one\ntwo"s, "one\ntwo"}, {"", ""}, {"cut\0off"s, "cut"}}) {
        EXPECT_TRUE(fs::write("/tmp/plain", written));
        EXPECT_EQ(content_of("/tmp/plain"), written);
        EXPECT_TRUE(fs::read("/tmp/plain", text));
        EXPECT_EQ(text, read);
        // Exactly one line, so a successful read logs nothing.
        EXPECT_THAT(take_log(), ElementsAre("DEBUG Write /tmp/plain Done! Need to write flash!"));
    }
}

TEST_F(Files, that_are_missing_or_not_regular_are_refused_with_one_line) {
    // Opening a FIFO for reading normally blocks until a writer comes, so a careless read would
    // hang here. /dev/zero, in turn, would never end.
    ASSERT_EQ(mkfifo("/tmp/fifo", 0600), 0);
    for (const std::string path : {"/tmp/missing", "/tmp/fifo", "/tmp", "/dev/zero"}) {
        std::string text = "earlier";
        EXPECT_FALSE(fs::read(path, text));
        // A failed read empties the string instead of keeping its earlier content.
        EXPECT_EQ(text, "");
        EXPECT_THAT(take_log(), ElementsAre("ERROR Could not open file " + path + " for reading"));
    }

    put_file("/tmp/outer/folder/file", "");
    for (const std::string path : {"/tmp/missing/file", "/tmp/outer/folder"}) {
        EXPECT_FALSE(fs::write(path, "text"));
        EXPECT_THAT(take_log(), ElementsAre("ERROR Could not open file " + path + " for writing"));
    }
    // The refused write to the folder leaves no helper file beside it.
    EXPECT_EQ(output_of("ls /tmp/outer"), "folder\n");
}

TEST_F(Files, larger_than_memory_are_refused) {
    put_file("/tmp/huge", "");
    // The file is sparse: it claims 2^60 bytes without occupying them, so the read fails at the
    // allocation.
    std::filesystem::resize_file("/tmp/huge", std::uintmax_t{1} << 60);
    std::string text;
    EXPECT_FALSE(fs::read("/tmp/huge", text));
    EXPECT_THAT(take_log(), ElementsAre("ERROR Could not allocate memory to read from file /tmp/huge"));
}

TEST_F(Files, on_a_full_disk_fail_and_keep_their_old_content) {
    mkdir("/tmp/small", 0700);
    // A file system of one block, which "old" fills. New content has no room unless the old is
    // given up first.
    ASSERT_EQ(mount("tmpfs", "/tmp/small", "tmpfs", 0, "nr_blocks=1"), 0);
    put_file("/tmp/small/file", "old");

    EXPECT_FALSE(fs::write("/tmp/small/file", "new"));
    EXPECT_FALSE(fs::write("/tmp/small/other", "new"));
    EXPECT_THAT(take_log(), Contains("ERROR Did not write properly into file /tmp/small/file(expected: 3; actual: 0)"));
    // The old text survives because new content does not go into the existing file. The failed
    // write to "other" leaves no empty file behind either.
    EXPECT_EQ(content_of("/tmp/small/file"), "old");
    EXPECT_EQ(output_of("ls /tmp/small"), "file\n");
}

TEST_F(Files, of_killed_writers_do_not_add_up_and_go_with_the_next_write) {
    put_file("/tmp/killed/file", "old");
    for (int round = 0; round < 3; ++round) {
        const pid_t writer = in_process([] {
            // With a limit of one byte the kernel lets '#' through and then sends SIGXFSZ, whose
            // handler kills the process. It dies in the middle of its write, with no chance to
            // clean up.
            const rlimit one_byte = {1, 1};
            setrlimit(RLIMIT_FSIZE, &one_byte);
            std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
            return fs::write("/tmp/killed/file", "#secret");
        });
        ASSERT_EQ(wait_status(writer), SIGKILL);
    }
    // The old content plus a single '#': three killed writers left one partial file, not three,
    // and never touched the target.
    EXPECT_EQ(output_of("cat /tmp/killed/*"), "old#");
    EXPECT_TRUE(fs::write("/tmp/killed/file", "new"));
    // The -A also lists names that begin with a dot, so no hidden leftover can escape this check.
    EXPECT_EQ(output_of("ls -A /tmp/killed"), "file\n");
}

TEST_F(Files, stay_whole_while_several_processes_write_them) {
    const auto write_and_read = [](char letter) {
        for (int round = 0; round < 200; ++round) {
            // Each writer uses one letter, so a mixture would betray a torn file.
            std::string text(100'000, letter);
            if (!fs::write("/tmp/common", text) || !fs::read("/tmp/common", text)) return 1;
            // The text read may come from another writer, hence the comparison with its own first
            // character. An empty read is caught as well, since text[0] is then a zero character
            // and the lengths differ.
            if (text != std::string(100'000, text[0])) return 2;
        }
        return 0;
    };
    std::vector<pid_t> writers;
    for (const char letter : {'a', 'b', 'c'}) writers.push_back(in_process([&] { return write_and_read(letter); }));
    for (const pid_t writer : writers) EXPECT_EQ(wait_status(writer), 0);
}

TEST_F(Files, are_private_unless_their_owner_chose_otherwise) {
    ASSERT_TRUE(fs::write("/tmp/mine", "secret"));
    EXPECT_EQ(mode_and_owner("/tmp/mine"), "600 0\n");
    chmod("/tmp/mine", 0640);
    ASSERT_TRUE(fs::write("/tmp/mine", "secret"));
    // The mode set by the owner carries over, although a write puts a new file in place.
    EXPECT_EQ(mode_and_owner("/tmp/mine"), "640 0\n");
}

TEST_F(Files, are_not_written_through_a_planted_link) {
    for (const std::string planted :
         {"/tmp/soft", "/tmp/hard", "/tmp/soft.part", "/tmp/hard.part", "/tmp/soft.lock", "/tmp/hard.lock"}) {
        // Cuts at the first dot, so "/tmp/hard.lock" gives the target "/tmp/hard". The link is
        // thus planted at the target itself or at one of the two names beside it.
        const std::string path = planted.substr(0, planted.find('.'));
        const std::string victim = planted + ".victim";
        put_file(victim, "untouched");
        // Open to everybody, so a secret written through the link would be readable by other
        // users.
        chmod(victim.c_str(), 0666);
        ASSERT_EQ((path == "/tmp/soft" ? symlink : link)(victim.c_str(), planted.c_str()), 0);
        const fs::File held(std::fopen(victim.c_str(), "r"));
        // A write that took its lock through the link would wait on this one and never return. The
        // lock lasts until held is closed at the end of the round.
        flock(fileno(held.get()), LOCK_EX);

        EXPECT_TRUE(fs::write(path, "secret")) << planted;
        EXPECT_EQ(content_of(victim), "untouched") << planted;
        EXPECT_EQ(mode_and_owner(path), "600 0\n") << planted;
    }
}

TEST_F(Files, of_another_user_are_replaced_not_filled) {
    put_file("/tmp/theirs", "");
    chmod("/tmp/theirs", 0666);
    if (chown("/tmp/theirs", 1234, 1234) != 0) GTEST_SKIP() << "Only the real root can make another user's file";
    EXPECT_TRUE(fs::write("/tmp/theirs", "secret"));
    // Both the foreign owner and the 0666 mode are gone, in contrast to the mode kept above for a
    // file of the same user.
    EXPECT_EQ(mode_and_owner("/tmp/theirs"), "600 0\n");
}

TEST_F(Commands, read_device_attributes) {
    std::string value;
    Strings values;
    // The replacement prints its first argument, so the value read back is the attribute name that
    // was asked for.
    replace_command("fwprobe", "echo $1");
    for (int attribute = 0; attribute <= 8; ++attribute) {
        EXPECT_EQ(fs::get_device_info(value, attribute), 0);
        values.push_back(value);
    }
    EXPECT_THAT(values, ElementsAre("MODEL\n", "DEV_ID\n", "SOFTVERSION\n", "FW_ID\n", "HW_ID\n", "MAC\n", "COUNTRY\n",
                                    "OEM_ID\n", "HARDVERSION\n"));

    replace_command("fwprobe", "printf %0200d 0");
    EXPECT_EQ(fs::get_device_info(value, fs::MAC), 0);
    EXPECT_EQ(fs::get_device_info(value, -1), 2);
    EXPECT_EQ(fs::get_device_info(value, 9), 2);
    // Of the 200 digits printed, 127 remain, one less than 128, which leaves room for a
    // terminator. The two refused attributes did not disturb the value.
    EXPECT_EQ(value, std::string(127, '0'));
    EXPECT_THAT(take_log(), ElementsAre("ERROR unkown config type!", "ERROR unkown config type!"));
}

TEST_F(Commands, run_without_environment_and_whatever_their_status) {
    // The variable expands to nothing, and echo then separates the two words by one blank. The '%'
    // inside the argument is not treated as a format again, and exit status 3 does not change the
    // result 0.
    EXPECT_EQ(fs::exec_cmd("echo %s $STANDIN_ROUTER %d >/tmp/said; exit 3", "a%b", 7), 0);
    EXPECT_EQ(content_of("/tmp/said"), "a%b 7\n");
    EXPECT_THAT(take_log(), ElementsAre("DEBUG cmd: echo a%b $STANDIN_ROUTER 7 >/tmp/said; exit 3"));

    process_creation.strike_after(0);
    EXPECT_EQ(fs::exec_cmd("true"), -1);
}

TEST_F(Commands, never_run_cut_short) {
    // Padding makes a command of 256 characters, one more than fits with its terminator. Only
    // blanks would be cut off, so the shortened command would still run: the absent file proves it
    // was refused. At 255 characters it goes through.
    EXPECT_EQ(fs::exec_cmd("%-256s", "touch /tmp/ran"), -1);
    EXPECT_THAT(take_log(), ElementsAre(StartsWith("ERROR ")));
    EXPECT_FALSE(exists("/tmp/ran"));
    EXPECT_EQ(fs::exec_cmd("%-255s", "touch /tmp/ran"), 0);
    EXPECT_TRUE(exists("/tmp/ran"));
}

// Copies the session file to the partition and back. Both calls give 0 on success, the status of a
// failing tool, or -1 if the names are refused or no process can be started.
class Flash : public On_router {
protected:
    static int save() { return fs::write_to_partition(qx_session_file.c_str(), "morvik_data"); }
    static int restore() { return fs::read_from_partition(qx_session_file.c_str(), "morvik_data"); }
};

TEST_F(Flash, gives_back_the_file_that_went_in) {
    // There is no session file yet. Saving nothing succeeds and does not create the partition.
    EXPECT_EQ(save(), 0);
    EXPECT_THAT(take_log(), Contains("DEBUG Write to morvik_data success!"));
    EXPECT_FALSE(exists(flash_partition));

    put_file(qx_session_file, "saved");
    EXPECT_EQ(save(), 0);
    // The archive lists the bare file name, without its folder.
    EXPECT_EQ(output_of("tar -ztf " + flash_partition), "morvik_qx.session\n");

    put_file(qx_session_file, "newer");
    EXPECT_EQ(restore(), 0);
    // Restoring does not overwrite a file that is present; the saved text returns only after the
    // unlink below.
    EXPECT_EQ(content_of(qx_session_file), "newer");

    unlink(qx_session_file.c_str());
    EXPECT_EQ(restore(), 0);
    EXPECT_EQ(content_of(qx_session_file), "saved");
    EXPECT_THAT(take_log(), Contains("DEBUG Read from morvik_data success!"));
    EXPECT_FALSE(exists(archive));
}

TEST_F(Flash, gets_an_archive_that_is_new_and_private) {
    put_file(qx_session_file, "token");
    put_file("/tmp/bait", "untouched");
    std::filesystem::create_symlink("/tmp/bait", archive);
    // Records the arguments and the kind of file at "$2" while the command runs, as the archive is
    // gone once save returns.
    replace_command("flashkeeper", R"(echo "$*" $(stat -c '%a %F' "$2") >/tmp/seen)");

    EXPECT_EQ(save(), 0);
    EXPECT_EQ(content_of("/tmp/seen"), "-w " + archive + " -p morvik_data 600 regular file\n");
    EXPECT_EQ(content_of("/tmp/bait"), "untouched");
}

TEST_F(Flash, takes_one_copy_at_a_time_even_when_a_process_is_killed_in_its_own) {
    put_file(qx_session_file, "token");
    // Marks the start of a turn, lingers, then unpacks the archive into the same file. Overlapping
    // turns would put two "begins" next to each other.
    replace_command("flashkeeper", R"(echo begins >>/tmp/turns; sleep 0.3; tar -zxOf "$2" >>/tmp/turns)");
    const pid_t killed = in_process(save);
    ASSERT_TRUE(eventually([] { return exists("/tmp/turns"); }));
    // Only the saving process is killed; its flashkeeper script carries on. The next save must
    // therefore wait for the script and not just for the process that started it.
    kill(killed, SIGKILL);
    wait_status(killed);

    const pid_t other = in_process(save);
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(wait_status(other), 0);
    // Three complete turns: the killed process's script, the other process and this one.
    EXPECT_EQ(content_of("/tmp/turns"), repeated("begins\ntoken", 3));
    EXPECT_EQ(output_of("find /tmp -maxdepth 1 -name 'morvik_qx_session*'"), "");
}

TEST_F(Flash, does_not_have_its_file_replaced_during_a_copy) {
    put_file(qx_session_file, "token");
    // The redirection creates /tmp/copied before the sleep, so its existence means that the copy
    // has begun but has not yet read the session file.
    replace_command("flashkeeper", "{ sleep 0.3; cat " + qx_session_file + "; } >/tmp/copied");
    const pid_t copier = in_process(save);
    ASSERT_TRUE(eventually([] { return exists("/tmp/copied"); }));
    // Has to wait until the copy ends. A replacement during the 0.3 seconds would make the script
    // copy "newer".
    EXPECT_TRUE(fs::write(qx_session_file, "newer"));
    EXPECT_EQ(wait_status(copier), 0);
    EXPECT_EQ(content_of("/tmp/copied"), "token");
}

TEST_F(Flash, keeps_its_good_copy_when_tar_fails) {
    put_file(qx_session_file, "token");
    put_file(flash_partition, "good copy");
    replace_command("tar", "exit 2");
    chmod("/usr/local/sbin/tar", 0700);
    // The status of tar becomes the result, and flashkeeper never gets to replace the good copy.
    EXPECT_EQ(save(), 2);
    // Brings the real tar back for whatever runs afterwards.
    unlink("/usr/local/sbin/tar");

    EXPECT_THAT(take_errors(), ElementsAre("ERROR Write to morvik_data failed! Return:2"));
    EXPECT_EQ(content_of(flash_partition), "good copy");
    EXPECT_FALSE(exists(archive));
}

TEST_F(Flash, reports_a_failing_flashkeeper_and_unpacks_nothing_from_it) {
    put_file(qx_session_file, "token");
    // Does the real work and then reports failure, so on restore a sound archive is there. It
    // still must not be unpacked.
    replace_command("flashkeeper", R"("$standin" "$@"; exit 9)");
    EXPECT_EQ(save(), 9);
    unlink(qx_session_file.c_str());
    EXPECT_EQ(restore(), 9);
    process_creation.strike_after(0);
    EXPECT_EQ(restore(), -1);

    EXPECT_THAT(take_errors(), ElementsAre("ERROR Write to morvik_data failed! Return:9",
                                           "ERROR Read from morvik_data failed! Return:9",
                                           "ERROR Read from morvik_data failed! Return:-1"));
    EXPECT_FALSE(exists(qx_session_file));
    EXPECT_FALSE(exists(archive));
}

TEST_F(Flash, serves_a_host_that_ignores_sigchld_but_claims_no_success) {
    put_file(qx_session_file, "token");
    // With the signal ignored the kernel discards the status of children, so waiting for one ends
    // in an error once it is gone.
    std::signal(SIGCHLD, SIG_IGN);
    EXPECT_EQ(fs::exec_cmd("sleep 0.1; touch /tmp/ended"), 0);
    // exec_cmd returned only after the command had ended, even though its status was lost.
    EXPECT_TRUE(exists("/tmp/ended"));
    EXPECT_EQ(save(), 0);
    // signal returns the previous handler, which shows that the host's choice was left in place,
    // and resets it for later tests.
    EXPECT_EQ(std::signal(SIGCHLD, SIG_DFL), SIG_IGN);

    // Without a status neither success nor failure can be claimed, so only the commands are
    // logged. The archive did arrive all the same.
    EXPECT_THAT(take_log(), Each(StartsWith("DEBUG cmd: ")));
    EXPECT_EQ(output_of("tar -zxOf " + flash_partition), "token");
}

TEST_F(Flash, refuses_names_outside_its_limits) {
    // 5 + 23 + 1 + 29 = 58 characters. The list below refuses this path with one more character at
    // either end.
    const std::string longest = "/tmp/" + repeated("d", 23) + "/" + repeated("f", 29);
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"no_slash", "p"},
        {"/tmp/", "p"},
        {"/tmp/a b", "p"},
        {"/tmp/$(id)/a", "p"},
        {"/tmp/-a", "p"},
        {longest + "f", "p"},
        {"/" + longest, "p"},
        {"/tmp/a", ""},
        {"/tmp/a", "p;id"},
        {"/tmp/a", "p/q"},
        {"/tmp/a", repeated("p", 200)},
    };
    for (const auto& [path, partition] : refused) {
        EXPECT_EQ(fs::write_to_partition(path.c_str(), partition.c_str()), -1) << path << " " << partition;
        EXPECT_EQ(fs::read_from_partition(path.c_str(), partition.c_str()), -1) << path << " " << partition;
        // One error for each call and no "cmd:" line, so no command was run with the refused name.
        EXPECT_THAT(take_log(), ElementsAre(StartsWith("ERROR Write to "), StartsWith("ERROR Read from ")));
    }

    put_file(longest, "fits");
    EXPECT_EQ(fs::write_to_partition(longest.c_str(), "morvik_data"), 0);
    EXPECT_TRUE(exists(flash_partition));
}

}  // namespace
