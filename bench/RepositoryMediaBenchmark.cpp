// Media costs of the repository, each against the least work that could do the same job:
//   (a) opening a project whose screen-size video copy is 1.5 GiB, against the same project with a
//       30 MiB copy, in one run (the open never waits for a digest: ratio about 1), and the bytes
//       the process reads for its first opening with the background digest check and the export
//       panel's snapshot checked meanwhile (at most the copy once) and for an opening in a later
//       start (none of it);
//   (b) opening a project that holds 256 MiB of media, against hashing those bytes once with
//       SHA-256 (the open looks at the files' sizes and types, no digest);
//   (c) importing a 64 MiB image, against copying and hashing it once (the import also proves
//       the image decodes, writes the receipts and the document and moves the copy into place);
//   (d) importing a 64 MiB video, against copying and hashing it once (the import also opens the
//       movie, checks its track and duration and decodes its first frame).
// The images are noise PNGs of 4096 x 4096 RGBA pixels (about 64 MiB each, incompressible); the
// video is an MP4 of 1280 x 720 noise frames in MPEG-4 Part 2 at the finest quantiser, cut once
// it holds 64 MiB. All are made at run time. Run from the release build on a disk-backed folder:
//   MIREL_BENCH_DIR=/var/tmp build/release/bench/RepositoryMediaBenchmark
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QBuffer>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/History/SceneHistoryAssetRetentionLease.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"

namespace {

namespace fs = std::filesystem;
using mirel::repository::FileProjectRepository;
using mirel::repository::ProjectBackgroundMediaFileCopier;
using mirel::scene::JSONValue;
using mirel::scene::SceneBackgroundMediaImportCommand;
using mirel::scene::SceneBackgroundMediaKind;
using mirel::scene::SceneDocument;

constexpr const char* kProject = "project_media_benchmark";
constexpr std::int64_t kVideoBytes = 64 * 1024 * 1024;

fs::path benchmarkFolder() {
    const char* base = std::getenv("MIREL_BENCH_DIR");
    const fs::path folder = fs::path(base != nullptr ? base : fs::temp_directory_path().c_str()) /
                            ("mirel-media-bench-" + mirel::support::makeLowercaseUUIDString());
    fs::create_directories(folder);
    return folder;
}

// A PNG of random pixels, which compresses to about its raw size.
std::string noisePNG(int side, unsigned seed) {
    QImage image(side, side, QImage::Format_RGBA8888);
    std::mt19937 random(seed);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            line[x] = random();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void checkVideoStep(int result, const char* step) {
    if (result < 0) {
        throw std::runtime_error(std::string("noise movie: ") + step + " failed");
    }
}

// An MP4 of 1280 x 720 frames of random pixels, each an intra frame at quantiser 2 (so the
// encoder can hardly compress them), written until the packets hold at least `bytes` bytes. At
// about a megabyte a frame and 30 frames a second, 64 MiB last a few seconds.
void writeNoiseMovie(const fs::path& file, std::int64_t bytes, unsigned seed) {
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    constexpr int kFramesPerSecond = 30;
    AVFormatContext* output = nullptr;
    checkVideoStep(avformat_alloc_output_context2(&output, nullptr, "mp4", file.c_str()),
                   "choosing the muxer");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (encoder == nullptr) {
        throw std::runtime_error("noise movie: no MPEG-4 encoder");
    }
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->width = kWidth;
    codec->height = kHeight;
    codec->time_base = {1, kFramesPerSecond};
    codec->framerate = {kFramesPerSecond, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->gop_size = 1;
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * 2;
    if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    checkVideoStep(avcodec_open2(codec, encoder, nullptr), "opening the encoder");
    AVStream* stream = avformat_new_stream(output, nullptr);
    stream->time_base = codec->time_base;
    checkVideoStep(avcodec_parameters_from_context(stream->codecpar, codec),
                   "describing the video");
    checkVideoStep(avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE), "creating the file");
    checkVideoStep(avformat_write_header(output, nullptr), "writing the header");

    std::int64_t written = 0;
    AVPacket* packet = av_packet_alloc();
    const auto drain = [&] {
        while (avcodec_receive_packet(codec, packet) == 0) {
            written += packet->size;
            if (packet->duration == 0) {
                packet->duration = 1;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            checkVideoStep(av_interleaved_write_frame(output, packet), "writing a packet");
        }
    };
    std::mt19937 random(seed);
    AVFrame* frame = av_frame_alloc();
    for (std::int64_t index = 0; written < bytes; ++index) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        checkVideoStep(av_frame_get_buffer(frame, 0), "allocating a frame");
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? kHeight : kHeight / 2;
            const int columns = plane == 0 ? kWidth : kWidth / 2;
            for (int y = 0; y < rows; ++y) {
                std::uint8_t* line = frame->data[plane] + y * frame->linesize[plane];
                for (int x = 0; x < columns; ++x) {
                    line[x] = static_cast<std::uint8_t>(random());
                }
            }
        }
        frame->pts = index;
        checkVideoStep(avcodec_send_frame(codec, frame), "sending a frame");
        av_frame_unref(frame);
        drain();
    }
    checkVideoStep(avcodec_send_frame(codec, nullptr), "flushing the encoder");
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    checkVideoStep(av_write_trailer(output), "writing the trailer");
    avio_closep(&output->pb);
    avcodec_free_context(&codec);
    avformat_free_context(output);
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A library with one empty project and the media sources beside it.
class MediaLibrary {
public:
    explicit MediaLibrary(int sourceCount,
                          SceneBackgroundMediaKind kind = SceneBackgroundMediaKind::image,
                          std::int64_t videoBytes = kVideoBytes)
        : folder_(benchmarkFolder()), root_(folder_ / "library"), kind_(kind) {
        fs::create_directories(root_ / (std::string(kProject) + ".mirel") / "Assets");
        SceneDocument document;
        document.projectID = kProject;
        document.revision = 0;
        document.metadata.name = "Media benchmark";
        document.metadata.createdAt =
            std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
        document.metadata.updatedAt = document.metadata.createdAt;
        writeFile(root_ / (std::string(kProject) + ".mirel") / "project.json",
                  mirel::scene::SceneDocumentCodec().encode(document));
        for (int index = 0; index < sourceCount; ++index) {
            const auto seed = static_cast<unsigned>(index + 1);
            if (kind_ == SceneBackgroundMediaKind::video) {
                sources_.push_back(folder_ / ("noise-" + std::to_string(index) + ".mp4"));
                writeNoiseMovie(sources_.back(), videoBytes, seed);
            } else {
                sources_.push_back(folder_ / ("noise-" + std::to_string(index) + ".png"));
                writeFile(sources_.back(), noisePNG(4096, seed));
            }
        }
    }
    ~MediaLibrary() { fs::remove_all(folder_); }

    const fs::path& root() const { return root_; }
    const std::vector<fs::path>& sources() const { return sources_; }

    fs::path packagePath() const { return root_ / (std::string(kProject) + ".mirel"); }

    fs::path documentPath() const {
        return root_ / (std::string(kProject) + ".mirel") / "project.json";
    }

    // Imports source `index` as the background under a fresh request, through the repository
    // (which also deletes the copy the import replaced); returns the committed document.
    SceneDocument import(FileProjectRepository& repository, std::size_t index,
                         std::int64_t revision, const std::string& requestID) const {
        SceneBackgroundMediaImportCommand command;
        command.projectID = kProject;
        command.expectedRevision = revision;
        command.operationID = requestID;
        command.sourceURL = sources_.at(index);
        command.settings.reference = {"asset_" + requestID, kind_,
                                      mirel::scene::SceneBackgroundMediaOrigin::importedFile};
        if (kind_ == SceneBackgroundMediaKind::video) {
            command.settings.videoPlayback = mirel::scene::SceneBackgroundVideoPlayback{};
        }
        mirel::scene::SceneMutationIntentTransactionRequest request;
        request.key = {kProject, "mirel.scene.background.import_media", 1, requestID};
        request.expectedRevision = revision;
        request.intent = JSONValue(requestID);
        return repository
            .importSceneBackgroundMedia(
                command, request, [](const auto& commit) { return JSONValue(commit.sha256); }, {})
            .document;
    }

private:
    fs::path folder_;
    fs::path root_;
    SceneBackgroundMediaKind kind_;
    std::vector<fs::path> sources_;
};

// Bytes this process has read through read(2) and its kin so far (/proc/self/io "rchar").
std::uint64_t processReadBytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    throw std::runtime_error("no rchar in /proc/self/io");
}

// Replaces the imported video copy of `library`'s project with the same movie grown to `bytes` by
// a trailing MP4 "free" box (a valid movie that demuxers read past), and gives the record the
// copy's new size and digest.
void growImportedVideoCopy(const MediaLibrary& library, SceneDocument document,
                           std::int64_t bytes) {
    auto records = mirel::scene::SceneBackgroundAssetProjection::validatedRecords(document);
    if (records.size() != 1) {
        throw std::runtime_error("expected one imported copy");
    }
    auto record = records.front();
    const fs::path copy = library.packagePath() / record.relativePath;
    std::string movie;
    {
        std::ifstream input(copy, std::ios::binary);
        movie.assign(std::istreambuf_iterator<char>(input), {});
    }
    const std::uint64_t padding = static_cast<std::uint64_t>(bytes) - movie.size();
    std::string box(16, '\0');
    box[3] = 1;  // a 32-bit size of 1: the 64-bit size follows the type
    box.replace(4, 4, "free");
    for (int index = 0; index < 8; ++index) {
        box[8 + index] = static_cast<char>((padding >> (56 - 8 * index)) & 0xFF);
    }
    mirel::support::SHA256Hasher hasher;
    const fs::path grown = copy.string() + ".grown";
    {
        std::ofstream output(grown, std::ios::binary);
        const auto put = [&](std::string_view part) {
            output.write(part.data(), static_cast<std::streamsize>(part.size()));
            hasher.update(part);
        };
        put(movie);
        put(box);
        std::string block(1 << 20, '\0');
        std::mt19937 random(7);
        for (char& byte : block) {
            byte = static_cast<char>(random());
        }
        for (std::uint64_t left = padding - box.size(); left > 0;) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            put(std::string_view(block).substr(0, count));
            left -= count;
        }
    }
    fs::rename(grown, copy);
    record.byteCount = bytes;
    record.sha256 = "sha256:" + hasher.finalizeHex();
    for (JSONValue& asset : document.assets) {
        const auto listed = mirel::scene::SceneBackgroundAssetProjection::record(asset);
        if (listed && listed->id == record.id) {
            asset = record.storageValue(&asset);
        }
    }
    mirel::support::writeFileAtomically(library.documentPath(),
                                        mirel::scene::SceneDocumentCodec().encode(document));
}

// The background check the workspace runs on an opened project: every copy judged through the
// digest cache.
void checkCopies(mirel::support::FileDigestCache& digests, const fs::path& package,
                 const SceneDocument& document) {
    for (const auto& record :
         mirel::scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
        if (digests.checkInside(package, record.relativePath, record.byteCount, record.sha256) !=
            mirel::support::FileDigestState::matches) {
            throw std::runtime_error("a copy does not match its record");
        }
    }
}

void BM_OpenProjectWithBigCopyAgainstSmallCopy(benchmark::State& state) {
    constexpr std::int64_t kSmallCopy = 30LL * 1024 * 1024;
    constexpr std::int64_t kBigCopy = 1536LL * 1024 * 1024;
    const MediaLibrary small(1, SceneBackgroundMediaKind::video, kSmallCopy);
    const MediaLibrary big(1, SceneBackgroundMediaKind::video, kSmallCopy);
    FileProjectRepository smallRepository(small.root());
    FileProjectRepository bigRepository(big.root());
    small.import(smallRepository, 0, 0, "small");
    growImportedVideoCopy(big, big.import(bigRepository, 0, 0, "big"), kBigCopy);
    // A digest is remembered only for a file whose status is older than the clock's tick window.
    std::this_thread::sleep_for(mirel::support::FileDigestCache::kRecentChangeWindow);

    // Bytes read: a first opening with its background check and, while that check still reads
    // the copy, the export panel's snapshot (which links the copy) checked as its preview and
    // export check it, all through the process's shared cache; then an opening in a later start
    // whose cache comes from the store file the first left.
    const fs::path store =
        big.root().parent_path() / "cache" / mirel::support::FileDigestCache::kStoreFileName;
    mirel::support::FileDigestCache& shared = mirel::support::FileDigestCache::shared();
    shared.keepIn(store);
    std::uint64_t firstRead = 0;
    {
        const std::uint64_t before = processReadBytes();
        const auto opened = bigRepository.openLibraryProject({kProject, std::nullopt}, {});
        std::thread workspaceCheck(
            [&] { checkCopies(shared, big.packagePath(), opened.document); });
        {
            const auto snapshot =
                bigRepository.readLibraryProjectSnapshot({kProject, std::nullopt}, {});
            checkCopies(shared, snapshot.contentRoot, snapshot.project.document);
        }
        workspaceCheck.join();
        firstRead = processReadBytes() - before;
    }
    std::uint64_t nextRead = 0;
    {
        mirel::support::FileDigestCache digests(store);
        const std::uint64_t before = processReadBytes();
        const auto opened = bigRepository.openLibraryProject({kProject, std::nullopt}, {});
        checkCopies(digests, big.packagePath(), opened.document);
        nextRead = processReadBytes() - before;
    }
    state.counters["copy_bytes"] = static_cast<double>(kBigCopy);
    state.counters["first_open_read_per_copy"] =
        static_cast<double>(firstRead) / static_cast<double>(kBigCopy);
    state.counters["next_open_read_per_copy"] =
        static_cast<double>(nextRead) / static_cast<double>(kBigCopy);

    // Opening time, the two projects alternately.
    using Clock = std::chrono::steady_clock;
    Clock::duration smallTime{};
    Clock::duration bigTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(smallRepository.openLibraryProject({kProject, std::nullopt}, {}));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(bigRepository.openLibraryProject({kProject, std::nullopt}, {}));
        bigTime += Clock::now() - middle;
        smallTime += middle - start;
    }
    state.counters["big_over_small_open_time"] =
        std::chrono::duration<double>(bigTime) / std::chrono::duration<double>(smallTime);
}

void BM_OpenProjectWith256MiBOfMedia(benchmark::State& state) {
    MediaLibrary library(4);
    FileProjectRepository repository(library.root());
    // Each import replaces the background; a history lease keeps every copy on disk, and the
    // records are put back so that the document lists all four.
    std::vector<SceneDocument> imported;
    imported.push_back(library.import(repository, 0, 0, "open0"));
    const auto lease = repository.retainSceneHistoryAssets(kProject, imported, {});
    for (std::size_t index = 1; index < 4; ++index) {
        imported.push_back(library.import(repository, index, static_cast<std::int64_t>(index),
                                          "open" + std::to_string(index)));
        repository.updateSceneHistoryAssetRetention(lease, imported, {});
    }
    SceneDocument document = imported.back();
    for (std::size_t index = 0; index + 1 < imported.size(); ++index) {
        const auto record = mirel::scene::SceneBackgroundAssetProjection::record(
            "asset_open" + std::to_string(index), imported[index]);
        document.assets.push_back(record->storageValue());
    }
    mirel::support::writeFileAtomically(library.documentPath(),
                                        mirel::scene::SceneDocumentCodec().encode(document));
    repository.releaseSceneHistoryAssetRetention(lease);
    std::int64_t mediaBytes = 0;
    for (const auto& record : mirel::scene::SceneBackgroundAssetProjection::validatedRecords(
             repository.openLibraryProject({kProject, std::nullopt}, {}).document)) {
        mediaBytes += record.byteCount;
    }
    state.counters["media_bytes"] = static_cast<double>(mediaBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(repository.openLibraryProject({kProject, std::nullopt}, {}));
    }
}

void BM_HashSame256MiB(benchmark::State& state) {
    MediaLibrary library(4);
    for (auto _ : state) {
        for (const fs::path& source : library.sources()) {
            benchmark::DoNotOptimize(mirel::support::sha256HexOfFile(source));
        }
    }
}

void BM_Import64MiBImage(benchmark::State& state) {
    MediaLibrary library(1);
    FileProjectRepository repository(library.root());
    std::int64_t revision = 0;
    for (auto _ : state) {
        library.import(repository, 0, revision, "import" + std::to_string(revision));
        ++revision;
    }
}

void BM_CopyAndHashSame64MiB(benchmark::State& state) {
    MediaLibrary library(1);
    const fs::path staging = library.root() / "copy.png";
    const ProjectBackgroundMediaFileCopier copier;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            copier.copySnapshot(library.sources().front(), staging,
                                ProjectBackgroundMediaFileCopier::kMaximumImageBytes));
        fs::remove(staging);
    }
}

void BM_Import64MiBVideo(benchmark::State& state) {
    MediaLibrary library(1, SceneBackgroundMediaKind::video);
    FileProjectRepository repository(library.root());
    state.counters["media_bytes"] = static_cast<double>(fs::file_size(library.sources().front()));
    std::int64_t revision = 0;
    for (auto _ : state) {
        library.import(repository, 0, revision, "video" + std::to_string(revision));
        ++revision;
    }
}

void BM_CopyAndHashSame64MiBVideo(benchmark::State& state) {
    MediaLibrary library(1, SceneBackgroundMediaKind::video);
    const fs::path staging = library.root() / "copy.mp4";
    const ProjectBackgroundMediaFileCopier copier;
    state.counters["media_bytes"] = static_cast<double>(fs::file_size(library.sources().front()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            copier.copySnapshot(library.sources().front(), staging,
                                ProjectBackgroundMediaFileCopier::kMaximumVideoBytes));
        fs::remove(staging);
    }
}

BENCHMARK(BM_OpenProjectWithBigCopyAgainstSmallCopy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_OpenProjectWith256MiBOfMedia)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HashSame256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import64MiBImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_CopyAndHashSame64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import64MiBVideo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_CopyAndHashSame64MiBVideo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
