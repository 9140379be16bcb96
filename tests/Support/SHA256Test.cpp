/*
 * Checks the one-shot sha256Hex, the incremental SHA256Hasher and the file reader sha256HexOfFile.
 * Published digests pin down the one-shot function, and the streaming and file tests then use it
 * as their reference, so a failing known vector makes their results meaningless too. The file
 * tests share a fixture that owns a temporary directory and clears injected faults after each
 * test.
 */
#include "Mirel/Support/SHA256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stop_token>

#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::support {
namespace {

TEST(SHA256Test, KnownVectors) {
    struct Case {
        std::string input;
        std::string digest;
    };
    // The long message has 56 bytes, the shortest length whose padding (one byte plus an 8-byte
    // length) no longer fits the same 64-byte block. The binary input needs its explicit length
    // because a NUL would end a C string.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string("\0\xff", 2),
         "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256Hex(c.input), c.digest) << c.input;
    }
}

TEST(SHA256Test, StreamingInPiecesEqualsOneShot) {
    std::string data;
    for (int index = 0; index < 100000; ++index) {
        // The product peaks at 99999 * 7919 = 791,892,081, which fits a 32-bit int.
        data.push_back(static_cast<char>(index * 7919 % 251));
    }
    SHA256Hasher hasher;
    // 997 is no multiple of 64, so pieces end inside a hash block and the hasher must carry the
    // remainder over. The last piece is 100000 - 100 * 997 = 300 bytes.
    for (std::size_t offset = 0; offset < data.size(); offset += 997) {
        hasher.update(std::string_view(data).substr(offset, 997));
    }
    EXPECT_EQ(hasher.finalizeHex(), sha256Hex(data));
    // A finalized hasher takes no more input.
    EXPECT_THROW(hasher.update("more"), std::logic_error);
}

class SHA256FileTest : public ::testing::Test {
protected:
    void TearDown() override { FileOperationFaultInjector::clear(); }

    std::filesystem::path writeFile(const std::string& name, const std::string& contents) {
        const auto path = directory_.path() / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    mirel::testing::TemporaryDirectory directory_;
};

TEST_F(SHA256FileTest, MultiMebibyteFileEqualsOneShotDigest) {
    // Not a multiple of the block size, so the last block is partial.
    std::string data(3 * 1024 * 1024 + 12345, '\0');
    for (std::size_t index = 0; index < data.size(); ++index) {
        // One mebibyte further on the byte differs by 128, so swapping neighbouring mebibytes
        // would change the digest.
        data[index] = static_cast<char>((index * 2654435761u) >> 13);
    }
    const auto path = writeFile("large.bin", data);
    EXPECT_EQ(sha256HexOfFile(path), sha256Hex(data));
    EXPECT_EQ(sha256HexOfFile(writeFile("empty.bin", "")), sha256Hex(""));
}

TEST_F(SHA256FileTest, StopsWhenCancelled) {
    const auto path = writeFile("data.bin", std::string(2 * 1024 * 1024, 'x'));
    std::stop_source source;
    // Stopping before the call keeps timing out of the test.
    source.request_stop();
    EXPECT_THROW(sha256HexOfFile(path, source.get_token()), OperationCancelled);
}

TEST_F(SHA256FileTest, ReportsMissingFilesAndReadFailures) {
    try {
        sha256HexOfFile(directory_.path() / "missing");
        FAIL() << "expected a failure";
    } catch (const FileOperationFailure& failure) {
        EXPECT_EQ(failure.step(), FileOperationStep::open);
        EXPECT_EQ(failure.errorNumber(), ENOENT);
    }
    // The second block read fails.
    const auto path = writeFile("data.bin", std::string(1024 * 1024 + 1, 'x'));
    // The index counts from zero, and the single byte past 1 MiB is what makes a second read of
    // data necessary.
    FileOperationFaultInjector::failAt(FileOperationStep::read, 1, EIO);
    try {
        sha256HexOfFile(path);
        FAIL() << "expected a failure";
    } catch (const FileOperationFailure& failure) {
        EXPECT_EQ(failure.step(), FileOperationStep::read);
        EXPECT_EQ(failure.errorNumber(), EIO);
    }
}

}  // namespace
}  // namespace mirel::support
