// Writing the engine beside the program, and what reaches the engine.
#include "look/skin_setup.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "look/skin_data.h"

namespace varnel::look {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the bytes come back exactly as they were written and can
// be compared with the embedded library.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates any existing file first, so afterwards it holds exactly `bytes`; the tests use it to
// plant a library or a .hidden list before the setup runs.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The library bytes the program carries, copied into a string so that a file read back can be
// compared with operator==.
std::string embeddedLibrary() {
    const auto bytes = skinLibraryBytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The arguments of one attachRes call, copied into owned fields because the data and password
// pointers are only read while the call lasts.
struct AttachCall {
    bool nullData = false;
    std::string data;
    int size = -1;
    std::string password = "unset";
    int a = -1, b = -1, c = -1;
};

class SkinSetupTest : public testing::Test {
protected:
    // mkdtemp makes a new directory for each test under the scratch root, so no test sees
    // another's library or .hidden file; setup_ is rebuilt to point at it.
    void SetUp() override {
        std::string pattern = std::string(VARNEL_TEST_SCRATCH) + "/setup-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        setup_ = SkinSetup(dir_.string());
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The engine notes each call instead of skinning.
    void recordEngineCalls() {
        // Replaces setup_ with one whose engine loader ignores the string it is given and returns
        // recording entry points instead of loading a library. It must run before
        // prepareSkinEngine or applySkin for their calls to be recorded.
        setup_ = SkinSetup(dir_.string(), [this](const std::string&) {
            SkinEngineEntryPoints recorder;
            recorder.setAero = [this](int on) {
                aeroCalls_.push_back(on);
                return 1;
            };
            recorder.attachRes = [this](const unsigned char* data, int size, const char* password,
                                        int a, int b, int c) {
                AttachCall call;
                call.nullData = data == nullptr;
                // Bytes are copied only for a non-null pointer with a positive size, so a null
                // call leaves data empty and sets nullData.
                if (data != nullptr && size > 0)
                    call.data.assign(reinterpret_cast<const char*>(data), size);
                call.size = size;
                // A null password is recorded as "null" so it is told apart from the empty string
                // the skin tests expect.
                call.password = password == nullptr ? "null" : password;
                call.a = a;
                call.b = b;
                call.c = c;
                attachCalls_.push_back(call);
                return 1;
            };
            return recorder;
        });
    }
    fs::path library() const { return dir_ / "SkinH_EL.dll"; }

    fs::path dir_;
    SkinSetup setup_;
    std::vector<int> aeroCalls_;
    std::vector<AttachCall> attachCalls_;
};

// Two placements are checked: the given directory plus the fixed file name, and a default
// SkinSetup, whose library sits beside the running executable, found through /proc/self/exe.
TEST_F(SkinSetupTest, TheLibraryPathIsTheDirectoryPlusTheFileName) {
    EXPECT_EQ(setup_.skinLibraryPath(), dir_.string() + "/SkinH_EL.dll");
    EXPECT_EQ(fs::path(SkinSetup().skinLibraryPath()).parent_path(),
              fs::read_symlink("/proc/self/exe").parent_path());
}

// Runs a whole start, prepare then apply, and then ensureSkinLibrary again; that second call must
// find the file correct and leave it untouched.
TEST_F(SkinSetupTest, AStartInAFreshDirectoryWritesTheEmbeddedLibraryOnceAndHidesIt) {
    recordEngineCalls();
    setup_.prepareSkinEngine();
    struct stat first {};
    ASSERT_EQ(::stat(library().c_str(), &first), 0);
    setup_.applySkin(30);
    setup_.ensureSkinLibrary();

    EXPECT_EQ(readFile(library()), embeddedLibrary());
    struct stat later {};
    ASSERT_EQ(::stat(library().c_str(), &later), 0);
    // The file is written by a rename, so a rewrite would show a new inode.
    EXPECT_EQ(later.st_ino, first.st_ino);
    // Equal nanosecond modification times also rule out a rewrite in place.
    EXPECT_EQ(later.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    // Only the permission bits are compared: the written file is 0644.
    EXPECT_EQ(later.st_mode & 0777, 0644u);
    // The library's name is added to .hidden with a closing newline.
    EXPECT_EQ(readFile(dir_ / ".hidden"), "SkinH_EL.dll\n");

    // Nothing else is left behind: no temporary copy.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "SkinH_EL.dll"}));

    // prepareSkinEngine switched the glass look on once with 1, and applySkin attached once.
    EXPECT_EQ(aeroCalls_, std::vector<int>{1});
    ASSERT_EQ(attachCalls_.size(), 1u);
}

// A .hidden list without a final newline gets one before our name. When the library is removed and
// written again, the name is not added a second time.
TEST_F(SkinSetupTest, TheHiddenListKeepsItsOtherNamesAndGetsOursOnce) {
    writeFile(dir_ / ".hidden", "notes.txt");  // no newline at the end
    setup_.ensureSkinLibrary();
    EXPECT_EQ(readFile(dir_ / ".hidden"), "notes.txt\nSkinH_EL.dll\n");

    fs::remove(library());
    setup_.ensureSkinLibrary();
    EXPECT_EQ(readFile(dir_ / ".hidden"), "notes.txt\nSkinH_EL.dll\n");
}

class ExistingLibrary : public SkinSetupTest, public testing::WithParamInterface<std::string> {};

// A library that is already there, empty or foreign, is used as it stands: same bytes, inode, 0600
// mode and mtime, no .hidden file, and the engine is still asked to attach once.
TEST_P(ExistingLibrary, IsNeitherRewrittenNorHidden) {
    writeFile(library(), GetParam());
    ::chmod(library().c_str(), 0600);
    struct stat before {};
    ASSERT_EQ(::stat(library().c_str(), &before), 0);

    recordEngineCalls();
    setup_.prepareSkinEngine();
    setup_.applySkin(30);

    struct stat after {};
    ASSERT_EQ(::stat(library().c_str(), &after), 0);
    EXPECT_EQ(readFile(library()), GetParam());
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(fs::exists(dir_ / ".hidden"));
    EXPECT_EQ(attachCalls_.size(), 1u);
}

// The second row is built with an explicit length of 10, so the embedded NUL and the bytes after
// it are kept.
INSTANTIATE_TEST_SUITE_P(Files, ExistingLibrary,
                         testing::Values(std::string(), std::string("MZ\x90\0foreign", 10)),
                         [](const testing::TestParamInfo<std::string>& row) {
                             return row.param.empty() ? "Empty" : "Foreign";
                         });

// number goes to applySkin; expected is a 1-based index into builtInSkins().
struct SkinCase {
    const char* name;
    int number;
    int expected;  // the built-in skin handed over, 0 for none
};

class SkinNumbers : public SkinSetupTest, public testing::WithParamInterface<SkinCase> {};

// Numbers from 1 to kBuiltInSkinCount hand over builtInSkins()[number - 1]; any other number is
// handed over as null data of size 0. In every case the password is empty and the three ints are
// zero, and applySkin on its own never calls setAero.
TEST_P(SkinNumbers, ReachTheEngineAsThatSkinOrAsNoData) {
    recordEngineCalls();
    setup_.applySkin(GetParam().number);
    ASSERT_EQ(attachCalls_.size(), 1u);
    const AttachCall& call = attachCalls_.front();
    if (GetParam().expected == 0) {
        EXPECT_TRUE(call.nullData);
        EXPECT_EQ(call.size, 0);
    } else {
        // For example, expected 30 reads index 29.
        const auto skin = builtInSkins()[GetParam().expected - 1];
        EXPECT_FALSE(call.nullData);
        EXPECT_EQ(call.size, static_cast<int>(skin.size()));
        EXPECT_EQ(call.data, std::string(reinterpret_cast<const char*>(skin.data()), skin.size()));
        EXPECT_EQ(call.data.substr(0, 4), ".SHE");
    }
    EXPECT_EQ(call.password, "");
    EXPECT_EQ(call.a, 0);
    EXPECT_EQ(call.b, 0);
    EXPECT_EQ(call.c, 0);
    EXPECT_TRUE(aeroCalls_.empty());
}

// The rows cover both edges of the valid range and the two extremes of int, so the range check is
// exercised where an off-by-one or wraparound would show.
INSTANTIATE_TEST_SUITE_P(
    Apply, SkinNumbers,
    testing::Values(SkinCase{"Zero", 0, 0}, SkinCase{"PastLast", kBuiltInSkinCount + 1, 0},
                    SkinCase{"MinusOne", -1, 0}, SkinCase{"Smallest", INT_MIN, 0},
                    SkinCase{"Largest", INT_MAX, 0}, SkinCase{"First", 1, 1},
                    SkinCase{"Thirty", 30, 30},
                    SkinCase{"Last", kBuiltInSkinCount, kBuiltInSkinCount}),
    [](const testing::TestParamInfo<SkinCase>& row) { return std::string(row.param.name); });

// With RTLD_NOLOAD, dlopen returns a handle only when the library is already loaded and never
// loads it; the extra reference is dropped at once.
bool loaded(const fs::path& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) ::dlclose(handle);
    return handle != nullptr;
}

// ensureSkinLibrary only writes the file. The library is loaded by the first engine call,
// prepareSkinEngine.
TEST_F(SkinSetupTest, TheRealLibraryIsLoadedFromTheDirectoryAtTheFirstEngineCall) {
    setup_.ensureSkinLibrary();
    EXPECT_FALSE(loaded(library()));
    setup_.prepareSkinEngine();  // no QApplication here: the engine only notes the glass look
    EXPECT_TRUE(loaded(library()));
    setup_.applySkin(30);

    // The engine loaded from the directory refuses to skin without an
    // application: called as applySkin calls it, it reports that nothing changed.
    void* handle = ::dlopen(library().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    using AttachRes = int (*)(const unsigned char*, int, const char*, int, int, int);
    // The symbol is looked up in the very library the setup loaded, through the handle that NOLOAD
    // returns.
    const auto attach = reinterpret_cast<AttachRes>(::dlsym(handle, "SkinH_AttachRes"));
    const auto skin = builtInSkins()[30 - 1];
    EXPECT_NE(attach, nullptr);
    if (attach != nullptr) {
        // The call passes the same arguments applySkin passes; 0 is the engine's answer for
        // nothing changed.
        EXPECT_EQ(attach(skin.data(), static_cast<int>(skin.size()), "", 0, 0, 0), 0);
    }
    ::dlclose(handle);
}

// Text that is not a shared object fails to load; the program goes on without skinning, and the
// file is not replaced.
TEST_F(SkinSetupTest, AFileThatIsNoLibraryLeavesTheProgramUnskinned) {
    writeFile(library(), "this is not a shared object");
    setup_.prepareSkinEngine();
    setup_.applySkin(30);
    EXPECT_FALSE(loaded(library()));
    EXPECT_EQ(readFile(library()), "this is not a shared object");
}

// Where the last segment the loader maps from the library ends in the file.
std::size_t endOfMappedSegments(const std::string& library) {
    // The string must hold a complete 64-bit ELF header and program header table. The result is
    // the highest offset plus filesz over all PT_LOAD entries; for example, segments covering [0,
    // 0x800) and [0x1000, 0x1600) give 0x1600.
    Elf64_Ehdr header;
    std::memcpy(&header, library.data(), sizeof header);
    std::size_t end = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, library.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD)
            end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

// A copy of the engine cut short, as an interrupted copy or a full disk leaves it.
struct DamagedCase {
    const char* name;
    // Takes the whole embedded library and returns the truncated copy to plant.
    std::function<std::string(const std::string& whole)> cut;
};

// Lets GoogleTest print a row by its name, since its std::function member cannot be printed.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedLibrary : public SkinSetupTest, public testing::WithParamInterface<DamagedCase> {};

// A truncated copy is planted where the library belongs. It must fail to load and must not be
// replaced by a fresh copy.
TEST_P(DamagedLibrary, LeavesTheProgramUnskinnedAndTheFileAsItIs) {
    const std::string damaged = GetParam().cut(embeddedLibrary());
    writeFile(library(), damaged);
    setup_.prepareSkinEngine();
    setup_.applySkin(30);
    EXPECT_FALSE(loaded(library()));
    EXPECT_EQ(readFile(library()), damaged);
}

// HalfOfIt cuts deep into the library. LastSegmentOneByteShort is the smallest cut that removes a
// byte the loader maps.
INSTANTIATE_TEST_SUITE_P(Copies, DamagedLibrary,
                         testing::Values(DamagedCase{"HalfOfIt",
                                                     [](const std::string& whole) {
                                                         return whole.substr(0, whole.size() / 2);
                                                     }},
                                         DamagedCase{"LastSegmentOneByteShort",
                                                     [](const std::string& whole) {
                                                         return whole.substr(
                                                             0, endOfMappedSegments(whole) - 1);
                                                     }}),
                         [](const testing::TestParamInfo<DamagedCase>& row) {
                             return std::string(row.param.name);
                         });

// Past its last mapped segment a library may lose what the loader never
// reads (here its section headers) and still load.
TEST_F(SkinSetupTest, ALibraryCutAfterItsSegmentsStillLoads) {
    // The ASSERT_LT makes sure there is something past the mapped segments to cut, or the test
    // would only load a whole copy.
    const std::string whole = embeddedLibrary();
    ASSERT_LT(endOfMappedSegments(whole), whole.size());
    writeFile(library(), whole.substr(0, endOfMappedSegments(whole)));
    setup_.prepareSkinEngine();
    EXPECT_TRUE(loaded(library()));
}

// The VARNEL_PARTIAL_ENGINE library has no SkinH_AttachRes. applySkin must not fail on that, and
// the glass call still arrives once, read from a counter the library exports.
TEST_F(SkinSetupTest, ALibraryWithoutSkinHAttachResStillTakesTheGlassCall) {
    fs::copy_file(VARNEL_PARTIAL_ENGINE, library());
    setup_.prepareSkinEngine();
    setup_.applySkin(30);
    void* handle = ::dlopen(library().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(*static_cast<int*>(::dlsym(handle, "partialEngineSetAeroCalls")), 1);
    ::dlclose(handle);
}

// When the directory is missing, nothing is created and nothing fails. Once the directory exists,
// a later ensureSkinLibrary writes the library.
TEST_F(SkinSetupTest, AMissingDirectoryWritesNothingAndCrashesNothing) {
    SkinSetup absent((dir_ / "absent").string());
    absent.prepareSkinEngine();
    absent.applySkin(30);
    EXPECT_FALSE(fs::exists(dir_ / "absent"));
    // The next start tries again.
    fs::create_directory(dir_ / "absent");
    absent.ensureSkinLibrary();
    EXPECT_EQ(readFile(dir_ / "absent" / "SkinH_EL.dll"), embeddedLibrary());
}

}  // namespace
}  // namespace varnel::look
