/*
 * Tests writing a program's results into a folder the user names: opening or making that folder,
 * creating and replacing files in it, looking at what is already there, and telling whether other
 * users could change it. Most tests open a HeldFolder first and pass it with a bare file name,
 * then check the outcome by path. Expected outcomes such as a taken name come back as values,
 * while failures of the system are thrown. Links get special care throughout, as writing through
 * one would change a file elsewhere.
 */
#include "platform/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tests/support/ScratchFolder.h"
#include "tests/support/TestName.h"

namespace kelvane::platform {
namespace {

constexpr uid_t kNobody = 65534;
// Stands for a group that is not the owner's private one, so write permission for it counts as
// other users' access.
constexpr gid_t kUsersGroup = 100;

// Uses lstat, so a link would be judged itself and not its target. The mask drops the file type
// and keeps the permission bits with setuid, setgid and sticky. If lstat fails, the expectation is
// recorded and the zeroed status gives mode 0.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Turns a failure into its text so that whole messages can be compared. std::system_error derives
// from std::runtime_error, so the system's failures are caught here too. An action that does not
// throw gives "no failure", which then shows up in the comparison.
std::string ReasonOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(OutputFolder, IsHeldSoThatANewFolderOrLinkAtItsPathChangesNothing) {
  const test::ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "report");
  const HeldFolder held = OpenOutputFolder(scratch / "report");
  EXPECT_EQ(held.path(), scratch / "report/");
  // Another user's swap after the folder was opened: the write still lands in the held folder.
  std::filesystem::rename(scratch / "report", scratch / "moved");
  std::filesystem::create_directory(scratch / "elsewhere");
  std::filesystem::create_directory_symlink(scratch / "elsewhere", scratch / "report");
  // From here the path scratch / "report" leads to elsewhere, but both writes must go through the
  // held folder, now named moved.
  ASSERT_EQ(WriteNewFile(held, "page.html", AsBytes("page")), NewFile::kWritten);
  ReplaceFile(held, "index.html", AsBytes("index"));
  EXPECT_EQ(test::FolderEntries(scratch / "moved"),
            (std::vector<std::string>{"index.html", "page.html"}));
  EXPECT_TRUE(test::FolderEntries(scratch / "elsewhere").empty());
}

TEST(OutputFolder, NeverFollowsALinkAtItsLastPart) {
  const test::ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "real");
  std::filesystem::create_directory_symlink(scratch / "real", scratch / "link");
  test::WriteTextFile(scratch / "file", "x");
  // With a separator at the end, the system resolves the link before it looks at the last part, so
  // a check on the path as given would see a real folder. Both forms must be refused, and the
  // message keeps the path as it was passed.
  for (const std::string& path : {scratch / "link", scratch / "link/"}) {
    EXPECT_EQ(ReasonOf([&] { OpenOutputFolder(path); }),
              "cannot use the folder " + path + ": it is a symbolic link");
  }
  // Here the system's own error text follows "cannot open", unlike the "cannot use" refusal for a
  // link. The / binds tighter than the +, so the path is joined before the message is put
  // together.
  EXPECT_EQ(ReasonOf([&] { OpenOutputFolder(scratch / "file"); }),
            "cannot open the folder " + scratch / "file" + ": Not a directory");
  EXPECT_EQ(ReasonOf([&] { OpenOutputFolder(scratch / "missing"); }),
            "cannot open the folder " + scratch / "missing" + ": No such file or directory");
  // The current folder is "", and its files are named without a folder.
  EXPECT_EQ(OpenOutputFolder("").path(), "");
}

TEST(OutputFolder, IsMadeOrFoundThere) {
  const test::ScratchFolder scratch;
  bool made = false;
  EXPECT_EQ(MakeOutputFolder(scratch / "report", made).path(), scratch / "report/");
  EXPECT_TRUE(made);
  // The flag is still true from the first call, so finding it false afterwards shows that the call
  // sets it both ways.
  MakeOutputFolder(scratch / "report", made);
  EXPECT_FALSE(made);
  std::filesystem::create_directory_symlink(scratch / "report", scratch / "link");
  // The link leads to the folder just accepted, and is refused all the same.
  EXPECT_THROW(MakeOutputFolder(scratch / "link", made), std::runtime_error);
  test::WriteTextFile(scratch / "file", "x");
  EXPECT_THROW(MakeOutputFolder(scratch / "file", made), std::system_error);
  // Only the last part of the path is made: a missing parent is an error.
  EXPECT_THROW(MakeOutputFolder(scratch / "missing/report", made), std::system_error);
}

TEST(OutputFolder, ListsItsEntries) {
  const test::ScratchFolder scratch;
  const HeldFolder held = OpenOutputFolder(scratch.path());
  // The entries . and .. are not listed, so a new folder has no names at all.
  EXPECT_TRUE(FolderEntryNames(held).empty());
  test::WriteTextFile(scratch / "a", "x");
  std::filesystem::create_directory(scratch / "b");
  std::vector<std::string> names = FolderEntryNames(held);
  // The names come in the order the system gives them, which is not fixed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(WriteNewFile, WritesOnlyWhereNothingIs) {
  const test::ScratchFolder scratch;
  const HeldFolder folder = OpenOutputFolder(scratch.path());
  EXPECT_EQ(WriteNewFile(folder, "new.png", AsBytes("picture")), NewFile::kWritten);
  EXPECT_EQ(test::ReadTextFile(scratch / "new.png"), "picture");
  // A taken name is an answer, not an exception, so a caller can try another name; the file there
  // keeps its content.
  EXPECT_EQ(WriteNewFile(folder, "new.png", AsBytes("other")), NewFile::kNameTaken);
  EXPECT_EQ(test::ReadTextFile(scratch / "new.png"), "picture");
  // A link, even one to nothing, is something: never written through.
  std::filesystem::create_symlink(scratch / "target", scratch / "link.png");
  EXPECT_EQ(WriteNewFile(folder, "link.png", AsBytes("other")), NewFile::kNameTaken);
  EXPECT_FALSE(std::filesystem::exists(scratch / "target"));
  // Other failures must not pass for a taken name: here the parent is missing, and next the name
  // has 256 bytes, one more than the usual limit of 255.
  EXPECT_THROW(WriteNewFile(folder, "missing/new.png", AsBytes("x")), std::system_error);
  EXPECT_THROW(WriteNewFile(folder, std::string(256, 'a'), AsBytes("x")), std::system_error);
}

// Files and folders get what the user's umask leaves, whatever it is.
class UsersPermissionsTest : public testing::TestWithParam<mode_t> {};

// With umask 027, for example, the folder gets 0777 & ~027 = 0750 and both files get 0666 & ~027 =
// 0640. ReplaceFile must give the same mode as WriteNewFile, although its file begins under a
// temporary name.
TEST_P(UsersPermissionsTest, FollowTheUmask) {
  const test::ScratchFolder scratch;
  // The umask belongs to the whole process. The results are kept in variables and checked only
  // after the old umask is back, because a failed ASSERT leaves the test at once.
  const mode_t old = ::umask(GetParam());
  bool made = false;
  const HeldFolder folder = MakeOutputFolder(scratch / "report", made);
  const NewFile written = WriteNewFile(folder, "new.png", AsBytes("x"));
  ReplaceFile(folder, "index.html", AsBytes("x"));
  ::umask(old);
  ASSERT_EQ(written, NewFile::kWritten);
  EXPECT_EQ(ModeOf(scratch / "report"), 0777 & ~GetParam());
  EXPECT_EQ(ModeOf(scratch / "report/new.png"), 0666 & ~GetParam());
  EXPECT_EQ(ModeOf(scratch / "report/index.html"), 0666 & ~GetParam());
  // What the program makes under the user's umask it accepts as the user's own.
  EXPECT_EQ(SharedFolderReason(folder), std::nullopt);
}

// Umask 002 is the telling case for SharedFolderReason: the folder becomes 0775, writable by its
// group, and passes only because that group is the user's private one.
INSTANTIATE_TEST_SUITE_P(Umasks, UsersPermissionsTest, testing::Values(002, 022, 027, 077),
                         [](const testing::TestParamInfo<mode_t>& param) {
                           // Writes the value back in octal, one digit at a time: 022 is 18, and
                           // 18 / 8 = 2 and 18 % 8 = 2 give "umask_022".
                           return "umask_0" + std::to_string(param.param / 8) +
                                  std::to_string(param.param % 8);
                         });

TEST(ReplaceFile, ReplacesAFileOrALinkAndLeavesNothingElse) {
  const test::ScratchFolder scratch;
  const HeldFolder folder = OpenOutputFolder(scratch.path());
  test::WriteTextFile(scratch / "victim", "the user's own");
  std::filesystem::create_symlink(scratch / "victim", scratch / "link.png");
  test::WriteTextFile(scratch / "old.png", "old");
  // The link itself gives way to a regular file. Writing through it would have changed victim,
  // which is checked below.
  ReplaceFile(folder, "link.png", AsBytes("new picture"));
  ReplaceFile(folder, "old.png", AsBytes("newer"));
  // A name as long as a folder takes is replaced too: the temporary name is short.
  const std::string longest(255, 'n');
  ReplaceFile(folder, longest, AsBytes("long"));
  EXPECT_FALSE(std::filesystem::is_symlink(scratch / "link.png"));
  EXPECT_EQ(test::ReadTextFile(scratch / "link.png"), "new picture");
  EXPECT_EQ(test::ReadTextFile(scratch / "old.png"), "newer");
  EXPECT_EQ(test::ReadTextFile(scratch / longest), "long");
  EXPECT_EQ(test::ReadTextFile(scratch / "victim"), "the user's own");
  EXPECT_EQ(test::FolderEntries(scratch.path()),
            (std::vector<std::string>{"link.png", longest, "old.png", "victim"}));
  // Over a folder it fails, and leaves no new file behind.
  std::filesystem::create_directory(scratch / "folder.png");
  EXPECT_THROW(ReplaceFile(folder, "folder.png", AsBytes("x")), std::system_error);
  // The four entries from before and folder.png make five; a temporary file left by the failed
  // call would be a sixth.
  EXPECT_EQ(test::FolderEntries(scratch.path()).size(), 5U);
}

// A file counts as beginning so only if it is regular and holds the whole start. Whatever else has
// the name, a link to a matching file included, is kOther, and only a free name is kNone.
TEST(ExistingFileAt, TellsAFileThatBeginsSoFromAnythingElse) {
  const test::ScratchFolder scratch;
  const HeldFolder folder = OpenOutputFolder(scratch.path());
  const std::string start = "\x89PNG\r\n\x1a\n";
  test::WriteTextFile(scratch / "picture.png", start + "rest");
  // Four of the eight bytes: a file that ends inside the start does not match, though all it has
  // agrees.
  test::WriteTextFile(scratch / "short.png", start.substr(0, 4));
  // The space ends the hex escape; an "a" right after \x04 would be taken as one more hex digit.
  test::WriteTextFile(scratch / "song.mp3", "ID3\x04 audio");
  std::filesystem::create_symlink(scratch / "picture.png", scratch / "link.png");
  std::filesystem::create_directory(scratch / "folder.png");
  // Opening a fifo to read normally waits for a writer, and none ever comes here, so a plain open
  // would hang the test.
  ASSERT_EQ(::mkfifo((scratch / "fifo.png").c_str(), 0600), 0);
  EXPECT_EQ(ExistingFileAt(folder, "missing.png", AsBytes(start)), ExistingFile::kNone);
  EXPECT_EQ(ExistingFileAt(folder, "picture.png", AsBytes(start)), ExistingFile::kBeginsSo);
  for (const std::string name : {"short.png", "song.mp3", "link.png", "folder.png", "fifo.png"}) {
    EXPECT_EQ(ExistingFileAt(folder, name, AsBytes(start)), ExistingFile::kOther) << name;
  }
}

TEST(ReadFileStart, ReadsARegularFileUpToTheLimitAndNothingElse) {
  const test::ScratchFolder scratch;
  const HeldFolder folder = OpenOutputFolder(scratch.path());
  // Longer than one read, so that the reads add up.
  std::string page(200000, 'p');
  // Puts a letter at every 1000th byte, such as 'm' at 1000, since 1000 % 26 = 12. In a page of
  // nothing but 'p', a block read twice or out of place would not be noticed.
  for (std::size_t i = 0; i < page.size(); i += 1000) page[i] = static_cast<char>('a' + i % 26);
  test::WriteTextFile(scratch / "index.html", page);
  test::WriteTextFile(scratch / "empty.html", "");
  EXPECT_EQ(ReadFileStart(folder, "index.html", 100000), page.substr(0, 100000));
  // A limit beyond the end gives the whole file and no padding.
  EXPECT_EQ(ReadFileStart(folder, "index.html", 300000), page);
  // An empty file gives an empty string, distinct from the std::nullopt for names that are not
  // regular files.
  EXPECT_EQ(ReadFileStart(folder, "empty.html", 10), "");
  std::filesystem::create_symlink(scratch / "index.html", scratch / "link.html");
  std::filesystem::create_directory(scratch / "folder.html");
  ASSERT_EQ(::mkfifo((scratch / "fifo.html").c_str(), 0600), 0);
  for (const std::string name : {"missing.html", "link.html", "folder.html", "fifo.html"}) {
    EXPECT_EQ(ReadFileStart(folder, name, 10), std::nullopt) << name;
  }
}

TEST(SharedFolderReason, AcceptsTheUsersOwnFolderAndItsPrivateGroup) {
  const test::ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "own");
  ASSERT_EQ(::chmod((scratch / "own").c_str(), 0755), 0);
  EXPECT_EQ(SharedFolderReason(OpenOutputFolder(scratch / "own")), std::nullopt);
  // 0757 withholds writing from the group and grants it to others, so only the permission for
  // others can be the reason.
  ASSERT_EQ(::chmod((scratch / "own").c_str(), 0757), 0);
  EXPECT_EQ(SharedFolderReason(OpenOutputFolder(scratch / "own")), "other users can write to it");
}

// One folder to judge: its owner, group and mode, and the reason expected, where std::nullopt
// means that the folder is accepted. The name becomes the test's name.
struct SharedCase {
  std::string name;
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::optional<std::string> reason;
};

class SharedFolderTest : public testing::TestWithParam<SharedCase> {};

// Root's own group is named after it and has no other member: the user's private group.
TEST_P(SharedFolderTest, IsRefusedWhenAnotherUserCouldChangeIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give folders away";
  const SharedCase& c = GetParam();
  const test::ScratchFolder scratch;
  const std::string path = scratch / "report";
  std::filesystem::create_directory(path);
  ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
  ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
  EXPECT_EQ(SharedFolderReason(OpenOutputFolder(path)), c.reason);
}

// The first and third cases share mode 0775 and differ only in the group, which decides between
// them. The second shows that a shared group may read, and the last has a harmless mode, so that
// only its owner can be the reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFolderTest,
    testing::Values(SharedCase{"private_group_writes", 0, 0, 0775, std::nullopt},
                    SharedCase{"shared_group_reads", 0, kUsersGroup, 0755, std::nullopt},
                    SharedCase{"shared_group_writes", 0, kUsersGroup, 0775,
                               "other users can write to it"},
                    SharedCase{"others_write", 0, 0, 0777, "other users can write to it"},
                    SharedCase{"another_users", kNobody, 0, 0755, "it is owned by another user"}),
    [](const testing::TestParamInfo<SharedCase>& param) { return param.param.name; });

// The folder keeps its separator, so folder + name gives the path back; a path without a separator
// has the folder "".
struct PathCase {
  std::string path;
  std::string folder;
  std::string name;
};

class PathPartsTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathPartsTest, SplitAtTheLastSeparator) {
  EXPECT_EQ(FolderOfPath(GetParam().path), GetParam().folder);
  EXPECT_EQ(NameInPath(GetParam().path), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathPartsTest,
                         testing::Values(PathCase{"song.mp3", "", "song.mp3"},
                                         PathCase{"music/song.mp3", "music/", "song.mp3"},
                                         PathCase{"/a/b/c.mp3", "/a/b/", "c.mp3"},
                                         PathCase{"/song.mp3", "/", "song.mp3"}),
                         [](const testing::TestParamInfo<PathCase>& c) {
                           // A test's name may hold only letters, digits and underscores, so a
                           // path with its slashes and dots cannot serve as it is.
                           return test::TestName(c.param.path);
                         });

}  // namespace
}  // namespace kelvane::platform
