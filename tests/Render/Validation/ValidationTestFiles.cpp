/*
 * Supplies the validation tests with files: it runs ffmpeg to encode them, reads and writes raw
 * bytes, and rewrites a movie with a rotation. Programs are spawned directly with an argument
 * list, so spaces and quotes in paths need no escaping. The rotation is done through libavformat
 * by copying packets, without encoding again.
 */
#include "Render/Validation/ValidationTestFiles.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace mirel::render::testing {

int runProgram(std::vector<std::string> arguments) {
    // The pointers refer to the strings in `arguments`, which is a by-value parameter and must not
    // change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // The closing null is already counted, so a size below 2 means that no program was named.
    if (argv.size() < 2 ||
        posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A signal can interrupt waitpid, so the call is repeated until it succeeds.
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool runFFmpeg(const std::vector<std::string>& arguments) {
    // `-nostdin` keeps ffmpeg from reading the test run's input, and `-y` lets a test write the
    // same output twice.
    std::vector<std::string> all{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram(std::move(all)) == 0;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before the caller opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::filesystem::path& file) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace mirel::render::testing

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace mirel::render::testing {

bool remuxWithRotation(const std::filesystem::path& input, const std::filesystem::path& output,
                       double degrees) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, input.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    AVFormatContext* out = nullptr;
    // From here on `ok` carries the first failure forward: later steps are skipped, but the
    // cleanup at the end still runs.
    bool ok = avformat_find_stream_info(in, nullptr) >= 0 &&
              avformat_alloc_output_context2(&out, nullptr, nullptr, output.c_str()) >= 0;
    for (unsigned index = 0; ok && index < in->nb_streams; ++index) {
        AVStream* stream = avformat_new_stream(out, nullptr);
        ok = stream != nullptr &&
             avcodec_parameters_copy(stream->codecpar, in->streams[index]->codecpar) >= 0;
        if (ok) {
            stream->time_base = in->streams[index]->time_base;
            // Zero lets the output format choose its own tag for the codec.
            stream->codecpar->codec_tag = 0;
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                // The matrix is nine 32-bit integers, 36 bytes. It has to be attached before the
                // header is written.
                auto* matrix = reinterpret_cast<std::int32_t*>(
                    av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * 4));
                ok = matrix != nullptr;
                if (ok) {
                    av_display_rotation_set(matrix, degrees);
                }
            }
        }
    }
    ok = ok && avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(out, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    while (ok && av_read_frame(in, packet) >= 0) {
        // Writing the header may change an output stream's time base, so timestamps are converted.
        // Output streams were created in input order, so the same index fits both sides.
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             out->streams[packet->stream_index]->time_base);
        ok = av_interleaved_write_frame(out, packet) >= 0;
        av_packet_unref(packet);
    }
    // The trailer completes the file; for MP4 this normally includes the index, without which the
    // movie cannot be read.
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    if (out != nullptr) {
        avio_closep(&out->pb);
        avformat_free_context(out);
    }
    avformat_close_input(&in);
    return ok;
}

}  // namespace mirel::render::testing
