/*
 * Tests that a dynamic library loads only from an explicit path, resolves an exported function and
 * stops resolving once closed. It also checks that the program folder ends in a slash, can be
 * overridden, and is restored by an empty override.
 */
#include "platform/dynlib.h"
#include "platform/program_folder.h"

#include <gtest/gtest.h>

using qv::platform::DynamicLibrary;

TEST(DynamicLibrary, LoadsFindsAndUnloads) {
    DynamicLibrary lib;
    ASSERT_TRUE(lib.Open(QV_PROBE_MODULE));
    auto fn = reinterpret_cast<int (*)(int)>(lib.Symbol("QvProbeAnswer"));
    ASSERT_NE(fn, nullptr);
    // The probe library's export returns x * 2 + 1, so 20 gives 41.
    EXPECT_EQ(fn(20), 41);
    EXPECT_EQ(lib.Symbol("NoSuchExport"), nullptr);
    lib.Close();
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_EQ(lib.Symbol("QvProbeAnswer"), nullptr);
}

TEST(DynamicLibrary, RefusesMissingFilesAndBareNames) {
    DynamicLibrary lib;
    EXPECT_FALSE(lib.Open("/nonexistent/Conv46.so"));
    // A bare name would be searched on the library path; only explicit paths are loaded.
    EXPECT_FALSE(lib.Open("libc.so.6"));
    EXPECT_FALSE(lib.IsOpen());
}

TEST(ProgramFolder, DefaultsToExecutableFolderAndCanBeOverridden) {
    std::string exe = qv::platform::ProgramFolder();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');
    // The override gains a trailing slash, as the executable's folder has one, so callers can
    // append file names directly.
    qv::platform::SetProgramFolder("/tmp/somewhere");
    EXPECT_EQ(qv::platform::ProgramFolder(), "/tmp/somewhere/");
    // An empty string clears the override and brings back the executable's own folder.
    qv::platform::SetProgramFolder("");
    EXPECT_EQ(qv::platform::ProgramFolder(), exe);
}
