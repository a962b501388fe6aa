/*
 * Checks how spectrum pictures are named and where they are written: beside the audio file, at a
 * named path, and under a report's own names. The naming tests run tables of cases through
 * parameterised fixtures and touch no disk themselves. The writing tests use scratch folders and
 * two steps: OpenFolderOfFile or OpenNamedPicture looks at the disk first, then the picture is
 * written through what that call returned. Several tests change the disk between the two steps, so
 * the order of the calls is what they are about. InFolder switches the working folder, which the
 * whole process shares.
 */
#include "spectrum/PictureFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "platform/OutputFile.h"
#include "spectrum/FolderReport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestName.h"

namespace kelvane {
namespace {

// The eight-byte PNG signature. It holds no NUL, so the string_view covers all of the literal. It
// is wrapped in std::string before text is added, since a string_view cannot be joined to a
// literal with +.
constexpr std::string_view kPngStart = "\x89PNG\r\n\x1a\n";
const std::string kCjk = "\xE9\x9F\xB3";  // 音, three bytes in UTF-8
#ifdef _WIN32
// A constant tested at run time rather than an #ifdef around whole tests, so the code that makes
// links is still compiled on Windows.
constexpr bool kWithoutLinks = true;
#else
constexpr bool kWithoutLinks = false;
#endif

// Counts copies, not bytes: 83 copies of kCjk are 249 bytes. Zero copies give an empty string.
std::string Repeated(const std::string& text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// `test` becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits and underscores.
struct NameCase {
  std::string test;
  std::string fileName;
  int number;
  std::string picture;
};

class PictureNameTest : public testing::TestWithParam<NameCase> {};

// The ending and number are kept whole and the file name gives way. For 252 letters with ".png",
// 255 - 4 leaves 251; with "-1000.png", 255 - 9 leaves 246. The "a" and 84 characters are 253
// bytes: a cut at 251 would split the last character, so 83 stay and the name is 254 bytes.
TEST_P(PictureNameTest, PutsTheNumberBeforeTheEndingAndFitsAFolder) {
  const std::string name = PictureName(GetParam().fileName, GetParam().number);
  EXPECT_EQ(name, GetParam().picture);
  // size() counts bytes, which is how the limit of 255 is meant here; counting characters would
  // let the CJK names through far too long.
  EXPECT_LE(name.size(), 255U);
}

// 83 three-byte characters and ".mp3" are 253 bytes: with ".png" they are too long for a folder,
// and the cut keeps whole characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureNameTest,
    testing::Values(
        NameCase{"plain", "song.mp3", 1, "song.mp3.png"},
        NameCase{"second", "song.mp3", 2, "song.mp3-2.png"},
        NameCase{"last", "song.mp3", 1000, "song.mp3-1000.png"},
        NameCase{"fits_exactly", std::string(251, 'a'), 1, std::string(251, 'a') + ".png"},
        NameCase{"one_byte_over", std::string(252, 'a'), 1, std::string(251, 'a') + ".png"},
        NameCase{"longest_number", std::string(255, 'a'), 1000,
                 std::string(246, 'a') + "-1000.png"},
        NameCase{"cjk", Repeated(kCjk, 83) + ".mp3", 1, Repeated(kCjk, 83) + ".m.png"},
        NameCase{"cjk_numbered", Repeated(kCjk, 83) + ".mp3", 2, Repeated(kCjk, 83) + "-2.png"},
        NameCase{"cjk_cut_mid_character", "a" + Repeated(kCjk, 84), 1,
                 "a" + Repeated(kCjk, 83) + ".png"}),
    [](const testing::TestParamInfo<NameCase>& param) { return param.param.test; });

struct PictureNameCase {
  std::string argument;
  bool picture;
};

class IsPictureNameTest : public testing::TestWithParam<PictureNameCase> {};

// Case does not matter and only the last ending counts, so "picture.png.mp3" is no picture. The
// dot is part of the ending: ".png" alone passes, "png" does not.
TEST_P(IsPictureNameTest, NeedsThePngEnding) {
  EXPECT_EQ(IsPictureName(GetParam().argument), GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsPictureNameTest,
    testing::Values(PictureNameCase{"out.png", true}, PictureNameCase{"OUT.PNG", true},
                    PictureNameCase{"a/b.Png", true}, PictureNameCase{".png", true},
                    PictureNameCase{"b.mp3", false}, PictureNameCase{"png", false},
                    PictureNameCase{"picture.png.mp3", false}, PictureNameCase{"picture", false}),
    [](const testing::TestParamInfo<PictureNameCase>& param) {
      // Test names allow no dots or slashes, so "a/b.Png" becomes "a_b_Png". Two arguments that
      // differ only in such characters would clash.
      std::string name;
      for (const char c : param.param.argument) name += std::isalnum(c) != 0 ? c : '_';
      return name;
    });

// Runs in the folder for its lifetime.
class InFolder {
 public:
  // before_ is initialised ahead of the body, so it holds the folder from before the switch.
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }
  // A copy would switch the folder back a second time, at the end of its own lifetime.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

TEST(WritePictureBesideFile, TakesTheNextFreeNameAndThenTheCurrentFolder) {
  const test::ScratchFolder music;
  const test::ScratchFolder here;
  // Declared after `here`, so it is destroyed first and the process has left that folder by the
  // time the scratch folder goes.
  const InFolder inHere(here.path());
  const std::string song = music / "song.mp3";
  const std::optional<platform::HeldFolder> folder = OpenFolderOfFile(song);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(WritePictureBesideFile(folder, song, "first"), song + ".png");
  EXPECT_EQ(WritePictureBesideFile(folder, song, "second"), song + "-2.png");
  // Numbers 1 and 2 were taken by the two pictures above, so filling 3 to 1000 leaves no free name
  // beside the file.
  for (int number = 3; number <= 1000; ++number) {
    test::WriteTextFile(music / PictureName("song.mp3", number), "taken");
  }
  // Every numbered name beside the file is taken: the current folder, as for a folder that
  // takes no new files.
  EXPECT_EQ(WritePictureBesideFile(folder, song, "third"), "song.mp3.png");
  EXPECT_EQ(test::ReadTextFile(here / "song.mp3.png"), "third");
  // Running out of names must not cost an earlier picture its content.
  EXPECT_EQ(test::ReadTextFile(song + ".png"), "first");
  // Starts at 2 because "third" already took the unnumbered name here. With both folders full up
  // to 1000, the next write has nowhere left to go and throws.
  for (int number = 2; number <= 1000; ++number) {
    test::WriteTextFile(here / PictureName("song.mp3", number), "taken");
  }
  EXPECT_THROW(WritePictureBesideFile(folder, song, "fourth"), std::runtime_error);
}

TEST(WritePictureBesideFile, GoesToTheHeldFolderWhateverBecomesOfItsPath) {
  const test::ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "music");
  const std::string song = scratch / "music/song.mp3";
  // The folder is opened before it is moved; everything after this line tests that the write
  // depends on this handle and not on the path.
  const std::optional<platform::HeldFolder> folder = OpenFolderOfFile(song);
  ASSERT_TRUE(folder.has_value());
#ifdef _WIN32
  // Held without FILE_SHARE_DELETE: nobody can move the folder away while it is held.
  std::error_code refused;
  // The overload with an error_code reports the refusal instead of throwing, so the test can
  // expect it.
  std::filesystem::rename(scratch / "music", scratch / "moved", refused);
  EXPECT_TRUE(refused);
  EXPECT_EQ(WritePictureBesideFile(folder, song, "picture"), song + ".png");
  return;
#endif
  std::filesystem::rename(scratch / "music", scratch / "moved");
  std::filesystem::create_directory(scratch / "elsewhere");
  // The old path now leads to another folder. A write that looked the path up again would land in
  // "elsewhere".
  std::filesystem::create_directory_symlink(scratch / "elsewhere", scratch / "music");
  // The returned name is still built from the song's path, although the file itself is in "moved".
  EXPECT_EQ(WritePictureBesideFile(folder, song, "picture"), song + ".png");
  EXPECT_EQ(test::ReadTextFile(scratch / "moved/song.mp3.png"), "picture");
  EXPECT_TRUE(test::FolderEntries(scratch / "elsewhere").empty());
}

TEST(WritePictureBesideFile, NeverFollowsALinkAsTheFilesFolder) {
  if (kWithoutLinks) GTEST_SKIP() << "symbolic links are not made under Wine";
  const test::ScratchFolder scratch;
  const test::ScratchFolder here;
  const InFolder inHere(here.path());
  std::filesystem::create_directory(scratch / "real");
  // The link leads to a folder that exists, so an open that followed links would succeed and the
  // test would notice.
  std::filesystem::create_directory_symlink(scratch / "real", scratch / "link");
  const std::string song = scratch / "link/song.mp3";
  const std::optional<platform::HeldFolder> folder = OpenFolderOfFile(song);
  EXPECT_FALSE(folder.has_value());
  // Without a held folder the picture goes to the current folder, and the result is a bare name
  // relative to it.
  EXPECT_EQ(WritePictureBesideFile(folder, song, "picture"), "song.mp3.png");
  EXPECT_TRUE(test::FolderEntries(scratch / "real").empty());
}

struct NamedCase {
  std::string test;
  std::function<void(const std::string& path)> place;  // what is at the picture's path before
  // Also true when nothing is at the path: it means that the picture gets written.
  bool replaced;
};

class NamedPictureTest : public testing::TestWithParam<NamedCase> {};

// A named picture replaces a PNG picture or takes a new name; anything else there is refused
// before the check and left as it was.
TEST_P(NamedPictureTest, ReplacesOnlyAPngPicture) {
  const test::ScratchFolder scratch;
  const std::string path = scratch / "picture.png";
  // The skip goes by the case's name, so a new case that makes a link needs a name starting with
  // "link".
  if (GetParam().test.starts_with("link") && kWithoutLinks) {
    GTEST_SKIP() << "symbolic links are not made under Wine";
  }
  GetParam().place(path);
  // Listed after place() has run, so the comparison below shows whether a refused open left
  // anything behind or removed anything.
  const auto before = test::FolderEntries(scratch.path());
  if (!GetParam().replaced) {
    EXPECT_THROW(OpenNamedPicture(path), std::runtime_error);
    EXPECT_EQ(test::FolderEntries(scratch.path()), before);
    return;
  }
  const NamedPicture picture = OpenNamedPicture(path);
  WriteNamedPicture(picture, std::string(kPngStart) + "new");
  EXPECT_EQ(test::ReadTextFile(path), std::string(kPngStart) + "new");
  // The picture is the folder's single entry even while `picture` is still alive, so no helper
  // file may remain beside it.
  EXPECT_EQ(test::FolderEntries(scratch.path()), std::vector<std::string>{"picture.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedPictureTest,
    testing::Values(
        NamedCase{"nothing", [](const std::string&) {}, true},
        NamedCase{"png",
                  [](const std::string& path) {
                    // The signature and "old" are no complete image: the first bytes are enough to
                    // count as a PNG here.
                    test::WriteTextFile(path, std::string(kPngStart) + "old");
                  },
                  true},
        NamedCase{"mp3", [](const std::string& path) { test::WriteTextFile(path, "ID3 audio"); },
                  false},
        NamedCase{"empty", [](const std::string& path) { test::WriteTextFile(path, ""); }, false},
        NamedCase{"link_to_png",
                  [](const std::string& path) {
                    // The link's target does start like a PNG, so the refusal can come only from
                    // the link.
                    test::WriteTextFile(path + ".real", std::string(kPngStart));
                    std::filesystem::create_symlink(path + ".real", path);
                  },
                  false},
        NamedCase{"folder",
                  [](const std::string& path) { std::filesystem::create_directory(path); }, false}),
    [](const testing::TestParamInfo<NamedCase>& param) { return param.param.test; });

// What became something else between the check's start and its end is not replaced either.
TEST(NamedPicture, IsCheckedAgainWhenItIsWritten) {
  const test::ScratchFolder scratch;
  const std::string path = scratch / "picture.png";
  // Opened while the path is free, so this first look passes and only the one at writing can
  // refuse.
  const NamedPicture picture = OpenNamedPicture(path);
  test::WriteTextFile(path, "the user's own");
  EXPECT_THROW(WriteNamedPicture(picture, "png"), std::runtime_error);
  EXPECT_EQ(test::ReadTextFile(path), "the user's own");
}

// `item` counts from zero and the name from one, with at least five digits: 0 gives 00001, 41
// gives 00042 and 99999 gives 100000.
struct NamesCase {
  std::size_t item;
  std::string path;
  std::string picture;
};

class PictureNamesTest : public testing::TestWithParam<NamesCase> {};

// The folder and ending are dropped and each unsuitable byte becomes one underscore, so the
// two-byte "Æ" gives two. The rest is cut to 48 characters. The number in front keeps files with
// equal names apart.
TEST_P(PictureNamesTest, AreSafeAnywhereAndApartForEveryFile) {
  const PictureNames names = PictureNamesOf(GetParam().item, GetParam().path);
  EXPECT_EQ(names.picture, GetParam().picture + ".png");
  EXPECT_EQ(names.thumbnail, GetParam().picture + ".thumb.png");
  // A later run knows them as the report's own.
  EXPECT_TRUE(IsReportPictureName(names.picture));
  EXPECT_TRUE(IsReportPictureName(names.thumbnail));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureNamesTest,
    testing::Values(
        NamesCase{0, "music/song.mp3", "00001-song"}, NamesCase{41, "music/Song.MP3", "00042-Song"},
        NamesCase{0, "a/<b>&\"q\" 'x'\nline.mp3", "00001-_b___q___x__line"},
        NamesCase{0, "../..mp3", "00001-."}, NamesCase{99999, "x/Ærø.mp3", "100000-__r__"},
        NamesCase{2, "m/" + std::string(80, 'a') + ".mp3", "00003-" + std::string(48, 'a')}),
    [](const testing::TestParamInfo<NamesCase>& c) { return test::TestName(c.param.path); });

// Names that a report never gives its pictures: a later run leaves a folder with one of them
// alone.
class NotAPictureNameTest : public testing::TestWithParam<std::string> {};

// Near misses, each breaking one rule of the form: four digits, no hyphen, a capital ending, a
// space, or 49 characters where names are cut to 48.
TEST_P(NotAPictureNameTest, IsNotTakenForAPicture) {
  EXPECT_FALSE(IsReportPictureName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Names, NotAPictureNameTest,
                         testing::Values("index.html", "song.png", "0001-song.png", "00001song.png",
                                         "00001-song.PNG", "00001-song.png.txt",
                                         "00001-my song.png", "00001-\xC3\xA6.png", "-00001-a.png",
                                         "00001-" + std::string(49, 'a') + ".png"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             // The cast matters: the bytes of "\xC3\xA6" are negative where char
                             // is signed, and std::isalnum is undefined for those.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace kelvane
