/*
 * Adds a mixed audio track to a movie with exactly one video stream: video packets are copied
 * without re-encoding, while the audio sources are decoded, resampled, scaled by volume, summed
 * and encoded as AAC. mux checks the inputs, prepareAudio turns the plan into opened sources with
 * placed segments, and MuxWriter drives the rest, pulling samples from one SourceAudioReader per
 * source. Encoded audio sets the pace, since the video due by an audio packet's time is written
 * before it. Segment times stay in movie ticks until sampleIndex converts them. If anything fails
 * once the output is open, mux removes the destination.
 */
#include "Mirel/Render/Movie/MovieAudioMuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Mirel/Render/Audio/SceneAudioRenderPlan.h"
#include "Mirel/Render/Media/FFmpegError.h"
#include "Mirel/Render/Media/FFmpegLogRouting.h"
#include "Mirel/Render/Media/FFmpegMediaInput.h"
#include "Mirel/Render/Media/FFmpegPointers.h"
#include "Mirel/Render/Media/SystemVideoAudioTrackSelector.h"
#include "Mirel/Render/Movie/FFmpegMovieOutput.h"
#include "Mirel/Render/Movie/MovieAudioPlacement.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;

namespace {

constexpr AVRational kMovieTimeBase{1, MediaTime::kMovieTimescale};
constexpr AVRational kSampleTimeBase{1, MovieAudioMuxer::kSampleRate};
// Samples per channel in one mixing step. It matches the 1024-sample frame of AAC-LC, as the
// encoder wants full frames up to a shorter last one.
constexpr int kChunkSamples = 1024;

AVPacketPointer newPacket() {
    AVPacketPointer packet(av_packet_alloc());
    if (!packet) {
        throwFFmpegError(AVERROR(ENOMEM), "allocating a packet");
    }
    return packet;
}

// A movie time (1/60000 s ticks) as an output sample index.
std::int64_t sampleIndex(std::int64_t ticks) {
    // Rounds to the nearest sample, halves away from zero. A tick is 0.8 sample, so 1001 ticks
    // give 800.8 and thus sample 801. Callers convert absolute start and end ticks rather than
    // lengths, so segments that meet at a tick also meet at a sample.
    return av_rescale_q_rnd(ticks, kMovieTimeBase, kSampleTimeBase,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF));
}

[[noreturn]] void failDecoding() {
    throw MovieAudioMuxer::audioDecodingFailure();
}

// Decodes one audio track of a source and resamples it to 48 kHz stereo floats, one placed
// segment at a time: `begin` positions it at a source time, `read` hands out the following
// samples (silence once the track ends).
class SourceAudioReader {
public:
    // The reader has its own decoder but reads through the input's demuxer, whose position begin
    // moves. Two readers on one input would disturb each other; prepareAudio opens a separate
    // input for each source. The input must outlive the reader, and begin must come before the
    // first read.
    SourceAudioReader(const FFmpegMediaInput& input, int streamIndex, std::stop_token stop)
        : input_(input), streamIndex_(streamIndex), stop_(std::move(stop)) {
        decoder_ = input.openDecoder(streamIndex);
        timeBase_ = input.format()->streams[streamIndex]->time_base;
        packet_ = newPacket();
        frame_.reset(av_frame_alloc());
        if (!frame_) {
            throwFFmpegError(AVERROR(ENOMEM), "allocating a frame");
        }
    }
    ~SourceAudioReader() { swr_free(&resampler_); }

    void begin(std::int64_t sourceStartTicks) {
        const std::int64_t target = av_rescale_q(sourceStartTicks, kMovieTimeBase, timeBase_);
        // A backward seek lands at or before the target, so the wanted sample is not jumped over.
        // If it fails, reading restarts from timestamp 0, which costs more decoding but gives the
        // same position, because read drops what lies before the cursor.
        if (av_seek_frame(input_.format(), streamIndex_, target, AVSEEK_FLAG_BACKWARD) < 0) {
            checkFFmpeg(av_seek_frame(input_.format(), streamIndex_, 0, AVSEEK_FLAG_BACKWARD),
                        "seeking in the audio");
        }
        // Frames buffered before the seek must not appear after it. The flush also lets a decoder
        // that was drained to its end accept packets again.
        avcodec_flush_buffers(decoder_.get());
        // The resampler may still hold samples from the old position. append builds a new one from
        // the next decoded frame.
        swr_free(&resampler_);
        pending_.clear();
        pendingOffset_ = 0;
        positionKnown_ = false;
        ended_ = false;
        flushing_ = false;
        // The cursor takes the requested time, not the place where the seek landed. With a request
        // for sample 48000 and a first frame at 47104, read discards 896 samples before it hands
        // any out.
        cursor_ = sampleIndex(sourceStartTicks);
    }

    // Fills `count` stereo frames (interleaved) at the cursor and moves it on.
    void read(float* out, std::int64_t count) {
        std::int64_t filled = 0;
        while (filled < count) {
            if (pendingFrames() == 0 && !decodeMore()) {
                // Past the end of the track the rest of the request becomes silence. The cursor
                // still advances by the full count, and later reads give silence too, until begin
                // is called.
                std::fill(out + filled * 2, out + count * 2, 0.0f);
                cursor_ += count - filled;
                return;
            }
            // The decoded audio starts later than the cursor, so the gap is filled with silence.
            // With the cursor at 1000, pending samples from 1500 and 1024 wanted, 500 silent
            // frames come first and 524 decoded ones follow.
            if (pendingStart_ > cursor_) {
                const std::int64_t gap = std::min(pendingStart_ - cursor_, count - filled);
                std::fill(out + filled * 2, out + (filled + gap) * 2, 0.0f);
                filled += gap;
                cursor_ += gap;
                continue;
            }
            // The decoded audio starts too early, as is usual after a seek. The surplus is dropped
            // without counting towards the request; if a whole buffer goes, the loop decodes more.
            if (pendingStart_ < cursor_) {
                const std::int64_t skip = std::min(cursor_ - pendingStart_, pendingFrames());
                consume(skip);
                continue;
            }
            const std::int64_t take = std::min(pendingFrames(), count - filled);
            std::memcpy(out + filled * 2, pending_.data() + pendingOffset_,
                        static_cast<std::size_t>(take) * 2 * sizeof(float));
            consume(take);
            filled += take;
            cursor_ += take;
        }
    }

private:
    // The buffer holds two floats per stereo frame, so the unread floats are halved.
    std::int64_t pendingFrames() const {
        return static_cast<std::int64_t>(pending_.size() - pendingOffset_) / 2;
    }
    void consume(std::int64_t frames) {
        pendingOffset_ += static_cast<std::size_t>(frames) * 2;
        // The start index moves on even when the buffer is emptied, so the next decoded frame is
        // placed right after the last one without looking at its timestamp.
        pendingStart_ += frames;
        if (pendingOffset_ == pending_.size()) {
            pending_.clear();
            pendingOffset_ = 0;
        }
    }

    // Decodes the next frame into the pending samples; false at the end of the track.
    bool decodeMore() {
        while (!ended_) {
            support::throwIfCancelled(stop_);
            const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (received == 0) {
                append(*frame_);
                av_frame_unref(frame_.get());
                // The resampler may take in a frame and give nothing back yet, so success is
                // reported only when there are samples to read. Otherwise read would take an empty
                // buffer for progress.
                if (pendingFrames() > 0) {
                    return true;
                }
                continue;
            }
            if (received == AVERROR_EOF) {
                ended_ = true;
                break;
            }
            if (received != AVERROR(EAGAIN)) {
                throwFFmpegError(received, "decoding the audio");
            }
            // The null packet has already been sent, so there is no more input to offer and the
            // track counts as ended.
            if (flushing_) {
                ended_ = true;
                break;
            }
            const int read = av_read_frame(input_.format(), packet_.get());
            if (read == AVERROR_EOF) {
                // At the end of the file the decoder may still hold delayed frames. The null
                // packet makes it release them, and the loop keeps receiving until it reports its
                // own end.
                flushing_ = true;
                checkFFmpeg(avcodec_send_packet(decoder_.get(), nullptr), "flushing the audio");
                continue;
            }
            checkFFmpeg(read, "reading the audio");
            // The demuxer returns packets of all its streams, video included; those of other
            // streams are released unread.
            if (packet_->stream_index == streamIndex_) {
                const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
                // A damaged packet is skipped like a player skips it.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    throwFFmpegError(sent, "decoding the audio");
                }
            }
            av_packet_unref(packet_.get());
        }
        return false;
    }

    void append(const AVFrame& frame) {
        // The resampler is set up from a decoded frame because its sample format, rate and layout
        // are then known for certain. It is kept until the next begin, so its internal state
        // carries over from frame to frame.
        if (resampler_ == nullptr) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            // A track that names no speaker positions gets the usual layout of its count.
            AVChannelLayout layout{};
            if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
            } else {
                checkFFmpeg(av_channel_layout_copy(&layout, &frame.ch_layout),
                            "reading the channel layout");
            }
            const int allocated = swr_alloc_set_opts2(
                &resampler_, &stereo, AV_SAMPLE_FMT_FLT, MovieAudioMuxer::kSampleRate, &layout,
                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
            av_channel_layout_uninit(&layout);
            checkFFmpeg(allocated, "setting up the resampler");
            checkFFmpeg(swr_init(resampler_), "setting up the resampler");
        }
        // Only the first frame after begin is placed by its timestamp; later ones are joined on
        // without gaps. A stamp of 44100 in a 1/44100 time base becomes output sample 48000. A
        // frame with no timestamp at all is placed at 0.
        if (!positionKnown_) {
            const std::int64_t stamp = frame.best_effort_timestamp != AV_NOPTS_VALUE
                                           ? frame.best_effort_timestamp
                                           : frame.pts;
            const std::int64_t start = stamp == AV_NOPTS_VALUE ? 0 : stamp;
            pendingStart_ = av_rescale_q(start, timeBase_, kSampleTimeBase);
            positionKnown_ = true;
        }
        // This is an upper bound on the output, so the buffer grows to it first and is cut back to
        // the frames really produced after the conversion.
        const int capacity = swr_get_out_samples(resampler_, frame.nb_samples);
        if (capacity <= 0) {
            return;
        }
        const std::size_t before = pending_.size();
        pending_.resize(before + static_cast<std::size_t>(capacity) * 2);
        auto* output = reinterpret_cast<std::uint8_t*>(pending_.data() + before);
        const int produced = checkFFmpeg(
            swr_convert(resampler_, &output, capacity,
                        const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples),
            "resampling the audio");
        pending_.resize(before + static_cast<std::size_t>(produced) * 2);
    }

    const FFmpegMediaInput& input_;
    int streamIndex_;
    std::stop_token stop_;
    AVCodecContextPointer decoder_;
    AVRational timeBase_{1, 1};
    AVPacketPointer packet_;
    AVFramePointer frame_;
    SwrContext* resampler_ = nullptr;
    std::vector<float> pending_;
    // Counts floats, not stereo frames: after 100 frames have been consumed it is 200.
    // pendingStart_ and cursor_ count frames.
    std::size_t pendingOffset_ = 0;
    // Output sample index of the first pending sample, and of the next sample to hand out.
    std::int64_t pendingStart_ = 0;
    std::int64_t cursor_ = 0;
    bool positionKnown_ = false;
    bool ended_ = false;
    // Set once the input is used up and the decoder is being drained. ended_ follows only when the
    // decoder has no frames left.
    bool flushing_ = false;
};

struct PreparedSource {
    // Held by pointer so that its address stays the same when the entry is moved into the vector;
    // SourceAudioReader and its decoder work on it by reference.
    std::unique_ptr<FFmpegMediaInput> input;
    int streamIndex = -1;
    float volume = 1;
    std::vector<MovieAudioSegment> segments;
};

struct PreparedAudio {
    std::vector<PreparedSource> sources;
    // Start and end, in movie ticks, of the span that the segments of all the sources cover
    // together. The gaps inside it are encoded as silence.
    std::int64_t earliest = 0;
    std::int64_t latest = 0;
};

// Opens each source of the plan, picks its audio stream and places its segments on the movie's
// timeline. Opening errors, unusable tracks and an empty result all become the same decoding
// failure, while cancellation passes through as itself. This runs before the destination is
// created, so a bad source leaves no file behind.
PreparedAudio prepareAudio(const SceneAudioRenderPlan& plan, const std::stop_token& stop) {
    if (!plan.canvasTime.isNumeric() || plan.canvasTime.value <= 0 || plan.sources.empty()) {
        failDecoding();
    }
    PreparedAudio prepared;
    std::optional<std::int64_t> earliest;
    std::optional<std::int64_t> latest;
    int insertedSegments = 0;
    for (const SceneAudioRenderPlan::Source& source : plan.sources) {
        support::throwIfCancelled(stop);
        PreparedSource entry;
        entry.volume = source.volume;
        try {
            entry.input = std::make_unique<FFmpegMediaInput>(source.sourceURL.filename(),
                                                             source.sourceURL.parent_path(), stop);
        } catch (const support::OperationCancelled&) {
            throw;
        } catch (const std::exception&) {
            failDecoding();
        }
        std::optional<MediaTimeRange> trackRange;
        // A device screen source takes the first playable track that overlaps its source range. A
        // background source takes the first audio stream in the file, whatever its range.
        if (const auto* screen =
                std::get_if<SceneAudioRenderPlan::DeviceScreenMapping>(&source.mapping)) {
            const std::optional<SystemVideoAudioTrackSelection> selection =
                SystemVideoAudioTrackSelector::firstPlayableTrack(*entry.input, screen->sourceRange,
                                                                  stop);
            if (!selection) {
                failDecoding();
            }
            entry.streamIndex = selection->streamIndex;
            trackRange = selection->timeRange;
        } else {
            if (entry.input->audioStreams().empty()) {
                failDecoding();
            }
            entry.streamIndex = entry.input->audioStreams().front();
            trackRange = entry.input->streamTimeRange(entry.streamIndex);
        }
        // Both ways of choosing a track meet in this check. The negated comparison also rejects a
        // duration that is not a number.
        if (!trackRange || !trackRange->start.isNumeric() || !trackRange->duration.isNumeric() ||
            !(trackRange->durationSeconds() > 0) ||
            !entry.input->hasAcceptedDecoder(entry.streamIndex)) {
            failDecoding();
        }
        if (const auto* screen =
                std::get_if<SceneAudioRenderPlan::DeviceScreenMapping>(&source.mapping)) {
            entry.segments = MovieAudioPlacement::deviceScreen(
                *screen, *trackRange, plan.canvasTime, insertedSegments, stop);
        } else {
            entry.segments = MovieAudioPlacement::background(
                std::get<SceneAudioRenderPlan::BackgroundMapping>(source.mapping).loops,
                *trackRange, plan.canvasTime, insertedSegments, stop);
        }
        // A source that places nothing in the movie is dropped and its input closed. It is an
        // error only when no source is left at the end.
        if (entry.segments.empty()) {
            continue;
        }
        for (const MovieAudioSegment& segment : entry.segments) {
            // The first segment seeds both bounds. Segments covering ticks 60000 to 90000 and 0 to
            // 45000 give earliest 0 and latest 90000, which is output samples 0 to 72000.
            earliest =
                std::min(earliest.value_or(segment.compositionStart), segment.compositionStart);
            latest = std::max(latest.value_or(segment.compositionStart + segment.duration),
                              segment.compositionStart + segment.duration);
        }
        prepared.sources.push_back(std::move(entry));
    }
    if (prepared.sources.empty() || !earliest || !latest || *latest <= *earliest) {
        failDecoding();
    }
    prepared.earliest = *earliest;
    prepared.latest = *latest;
    return prepared;
}

// Opens FFmpeg's AAC encoder with the stereo format and rate that the mixer produces. The planar
// float format is why mix has to split its interleaved samples by channel.
AVCodecContextPointer openAACEncoder(bool globalHeader) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    if (encoder == nullptr) {
        throw FFmpegError(AVERROR_ENCODER_NOT_FOUND, "finding the AAC encoder");
    }
    AVCodecContextPointer context(avcodec_alloc_context3(encoder));
    if (!context) {
        throwFFmpegError(AVERROR(ENOMEM), "allocating the AAC encoder");
    }
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = MovieAudioMuxer::kSampleRate;
    context->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    context->bit_rate = MovieAudioMuxer::kAudioBitRate;
    context->time_base = kSampleTimeBase;
    if (globalHeader) {
        // Containers that ask for a global header want the codec configuration in the stream
        // description instead of in the packets. The flag has to be set before the encoder is
        // opened.
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    routeFFmpegLogs();
    checkFFmpeg(avcodec_open2(context.get(), encoder, nullptr), "opening the AAC encoder");
    return context;
}

// Runs the mix and writes both streams, interleaved by time.
class MuxWriter {
public:
    // Keeps references only, so the output, the video input, the prepared audio and the stop token
    // must outlive run.
    MuxWriter(FFmpegMovieOutput& output, const FFmpegMediaInput& video, PreparedAudio& audio,
              const std::stop_token& stop)
        : output_(output), video_(video), audio_(audio), stop_(stop) {}

    // Adds both streams, writes the header, then mixes and finishes. The encoder is opened before
    // its parameters are copied, since opening it creates the codec configuration, and both
    // streams must be fully described before output_.start writes the header.
    void run() {
        AVFormatContext* format = output_.format();
        const AVStream* videoSource = video_.format()->streams[video_.videoStreams().front()];
        videoStream_ = avformat_new_stream(format, nullptr);
        audioStream_ = avformat_new_stream(format, nullptr);
        if (videoStream_ == nullptr || audioStream_ == nullptr) {
            throwFFmpegError(AVERROR(ENOMEM), "adding the movie tracks");
        }
        checkFFmpeg(avcodec_parameters_copy(videoStream_->codecpar, videoSource->codecpar),
                    "copying the video description");
        unsigned int tag = 0;
        if (!av_codec_get_tag2(format->oformat->codec_tag, videoSource->codecpar->codec_id, &tag) ||
            tag != videoSource->codecpar->codec_tag) {
            // Keep the source's tag ("hvc1") where the container knows it.
            if (avformat_query_codec(format->oformat, videoSource->codecpar->codec_id,
                                     FF_COMPLIANCE_NORMAL) != 1) {
                // A zero tag leaves the choice to the muxer, for a codec whose source tag cannot
                // be carried over.
                videoStream_->codecpar->codec_tag = 0;
            }
        }
        // This is only a request: writing the header may give the stream another time base.
        // writeVideoUpTo therefore rescales to the stream's value at the time of writing.
        videoStream_->time_base = videoSource->time_base;
        videoStream_->avg_frame_rate = videoSource->avg_frame_rate;
        // Side data can hold the display matrix, without which a rotated video would lose its
        // orientation in the new file.
        for (int index = 0; index < videoSource->nb_side_data; ++index) {
            const AVPacketSideData& side = videoSource->side_data[index];
            std::uint8_t* copy = av_stream_new_side_data(videoStream_, side.type, side.size);
            if (copy != nullptr) {
                std::memcpy(copy, side.data, side.size);
            }
        }
        encoder_ = openAACEncoder((format->oformat->flags & AVFMT_GLOBALHEADER) != 0);
        audioStream_->time_base = kSampleTimeBase;
        checkFFmpeg(avcodec_parameters_from_context(audioStream_->codecpar, encoder_.get()),
                    "describing the audio");
        output_.start();

        videoPacket_ = newPacket();
        audioPacket_ = newPacket();
        // writeVideoUpTo expects one packet to be read ahead, so the first is fetched before
        // mixing starts.
        readNextVideoPacket();
        mix();
        // Video that lasts longer than the audio is still waiting here; an infinite limit writes
        // all of it before the trailer.
        writeVideoUpTo(std::numeric_limits<double>::infinity());
        output_.finish();
    }

private:
    // Leaves the next packet of the video stream in videoPacket_, or clears hasVideoPacket_ at the
    // end of the file. A read error is reported as a decoding failure rather than taken for the
    // end, which would cut the movie short.
    void readNextVideoPacket() {
        while (true) {
            support::throwIfCancelled(stop_);
            const int read = av_read_frame(video_.format(), videoPacket_.get());
            if (read == AVERROR_EOF) {
                hasVideoPacket_ = false;
                return;
            }
            if (read < 0) {
                failDecoding();
            }
            if (videoPacket_->stream_index == video_.videoStreams().front()) {
                hasVideoPacket_ = true;
                return;
            }
            av_packet_unref(videoPacket_.get());
        }
    }

    void writeVideoUpTo(double seconds) {
        const AVRational sourceBase =
            video_.format()->streams[video_.videoStreams().front()]->time_base;
        while (hasVideoPacket_) {
            const std::int64_t stamp =
                videoPacket_->dts != AV_NOPTS_VALUE ? videoPacket_->dts : videoPacket_->pts;
            // Packets are compared by decoding time, the order in which they are stored. With a
            // 1/600 time base and a limit of 1.0 s, a packet at 660 (1.1 s) stays in videoPacket_
            // for a later call. A packet without any timestamp is written at once.
            if (stamp != AV_NOPTS_VALUE && stamp * av_q2d(sourceBase) > seconds) {
                return;
            }
            av_packet_rescale_ts(videoPacket_.get(), sourceBase, videoStream_->time_base);
            videoPacket_->stream_index = videoStream_->index;
            // The byte position refers to the source file and means nothing in the new one.
            videoPacket_->pos = -1;
            output_.write(videoPacket_.get());
            // The interleaved write takes over the packet's data and leaves the packet blank, so
            // it can be filled again straight away.
            readNextVideoPacket();
        }
    }

    // Takes out every packet the encoder has ready. Wanting more input and having reached its end
    // both simply mean that nothing is left for now.
    void drainAudio() {
        while (true) {
            const int received = avcodec_receive_packet(encoder_.get(), audioPacket_.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            checkFFmpeg(received, "encoding the audio");
            av_packet_rescale_ts(audioPacket_.get(), encoder_->time_base, audioStream_->time_base);
            audioPacket_->stream_index = audioStream_->index;
            // Video up to this audio packet's time goes first, which keeps the two streams close
            // together in the file and in the muxer's queue.
            writeVideoUpTo(audioPacket_->dts * av_q2d(audioStream_->time_base));
            output_.write(audioPacket_.get());
        }
    }

    // Walks the span from earliest to latest in chunks, adds up the parts of the segments that
    // fall into each chunk and encodes the sum. Each source has a cursor that only moves forward
    // through its segments, so a reader seeks once per segment and then reads straight on across
    // chunks.
    void mix() {
        struct Cursor {
            std::size_t segment = 0;
            // True once the reader has been positioned for the current segment; it is reset
            // whenever the cursor moves to the next one.
            bool begun = false;
        };
        std::vector<std::unique_ptr<SourceAudioReader>> readers;
        for (PreparedSource& source : audio_.sources) {
            try {
                readers.push_back(
                    std::make_unique<SourceAudioReader>(*source.input, source.streamIndex, stop_));
            } catch (const support::OperationCancelled&) {
                throw;
            } catch (const std::exception&) {
                failDecoding();
            }
        }
        std::vector<Cursor> cursors(audio_.sources.size());
        const std::int64_t first = sampleIndex(audio_.earliest);
        const std::int64_t end = sampleIndex(audio_.latest);
        std::vector<float> mixed(kChunkSamples * 2);
        std::vector<float> piece(kChunkSamples * 2);
        AVFramePointer frame(av_frame_alloc());
        if (!frame) {
            throwFFmpegError(AVERROR(ENOMEM), "allocating a frame");
        }
        for (std::int64_t position = first; position < end; position += kChunkSamples) {
            support::throwIfCancelled(stop_);
            // The last chunk may be shorter: a span of 2500 samples is encoded as 1024, 1024 and
            // 452.
            const std::int64_t count = std::min<std::int64_t>(kChunkSamples, end - position);
            std::fill(mixed.begin(), mixed.end(), 0.0f);
            for (std::size_t index = 0; index < audio_.sources.size(); ++index) {
                const PreparedSource& source = audio_.sources[index];
                Cursor& cursor = cursors[index];
                while (cursor.segment < source.segments.size()) {
                    const MovieAudioSegment& segment = source.segments[cursor.segment];
                    const std::int64_t segmentStart = sampleIndex(segment.compositionStart);
                    const std::int64_t segmentEnd =
                        sampleIndex(segment.compositionStart + segment.duration);
                    // The segment starts after this chunk, so the cursor waits on it for a later
                    // one.
                    if (segmentStart >= position + count) {
                        break;
                    }
                    if (segmentEnd <= position) {
                        ++cursor.segment;
                        cursor.begun = false;
                        continue;
                    }
                    const std::int64_t from = std::max(segmentStart, position);
                    const std::int64_t to = std::min(segmentEnd, position + count);
                    try {
                        if (!cursor.begun) {
                            readers[index]->begin(segment.sourceStart);
                            cursor.begun = true;
                            // The segment began before this chunk because an earlier one of the
                            // same source held the cursor. If that one ends at 5000 and this one
                            // starts at 4000, the chunk at 4096 reads and discards 96 frames, so
                            // the audio stays aligned with its place in the movie.
                            if (from > segmentStart) {
                                std::vector<float> skipped((from - segmentStart) * 2);
                                readers[index]->read(skipped.data(), from - segmentStart);
                            }
                        }
                        readers[index]->read(piece.data(), to - from);
                    } catch (const support::OperationCancelled&) {
                        throw;
                    } catch (const std::exception&) {
                        failDecoding();
                    }
                    for (std::int64_t sample = 0; sample < (to - from) * 2; ++sample) {
                        // Samples are added at the segment's offset inside the chunk, so
                        // overlapping segments and sources sum up. A segment from 1500 in the
                        // chunk at 1024 starts at frame 476, which is float 952.
                        mixed[(from - position) * 2 + sample] += piece[sample] * source.volume;
                    }
                    // The segment goes on in the next chunk, so the cursor and the reader's
                    // position are kept. Otherwise it is finished, and the next segment may start
                    // within this same chunk.
                    if (to < segmentEnd) {
                        break;
                    }
                    ++cursor.segment;
                    cursor.begun = false;
                }
            }
            frame->nb_samples = static_cast<int>(count);
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = MovieAudioMuxer::kSampleRate;
            checkFFmpeg(av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout),
                        "describing the audio");
            // The size, format and layout must be set before this call, which allocates by them.
            // They are set again for each chunk because av_frame_unref resets the frame.
            checkFFmpeg(av_frame_get_buffer(frame.get(), 0), "allocating the audio frame");
            for (int channel = 0; channel < 2; ++channel) {
                auto* plane = reinterpret_cast<float*>(frame->extended_data[channel]);
                for (std::int64_t sample = 0; sample < count; ++sample) {
                    plane[sample] = mixed[sample * 2 + channel];
                }
            }
            // The timestamp is the sample's place in the movie and does not start from zero: audio
            // that begins at tick 60000 gets 48000 first, one second in.
            frame->pts = position;
            checkFFmpeg(avcodec_send_frame(encoder_.get(), frame.get()), "encoding the audio");
            av_frame_unref(frame.get());
            drainAudio();
        }
        // The null frame makes the encoder release the packets it still holds; without the drain
        // that follows, the end of the audio would be lost.
        checkFFmpeg(avcodec_send_frame(encoder_.get(), nullptr), "finishing the audio");
        drainAudio();
    }

    FFmpegMovieOutput& output_;
    const FFmpegMediaInput& video_;
    PreparedAudio& audio_;
    const std::stop_token& stop_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVCodecContextPointer encoder_;
    AVPacketPointer videoPacket_;
    AVPacketPointer audioPacket_;
    bool hasVideoPacket_ = false;
};

}  // namespace

ProjectOperationFailure MovieAudioMuxer::audioDecodingFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The project audio could not be decoded.", false, true,
                                   std::nullopt, "Restore or choose the project audio again.");
}

ProjectOperationFailure MovieAudioMuxer::segmentLimitFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::operationLimitExceeded,
                                   "The project audio creates too many playback segments.", false,
                                   true, std::nullopt,
                                   "Use a longer video selection or disable looping.");
}

MovieAudioMuxResult MovieAudioMuxer::mux(const fs::path& videoFile,
                                         const SceneAudioRenderPlan& audio,
                                         const fs::path& destination,
                                         RenderMovieContainer container, std::stop_token stop) {
    // Callers sharing this mutex take turns, and each holds it for the whole mux, file writing
    // included.
    std::lock_guard lock(mutex_);
    bool created = false;
    try {
        support::throwIfCancelled(stop);
        audio.validateSourceUnchanged(stop);
        std::error_code error;
        // The link itself is examined, so even a dangling link counts as taken, and so does a path
        // whose status cannot be read. This check only fails early; the exclusive creation in
        // FFmpegMovieOutput decides if something appears there in the meantime.
        if (fs::symlink_status(destination, error).type() != fs::file_type::not_found) {
            throw MovieWriterFailure::destinationConflictFailure();
        }
        std::unique_ptr<FFmpegMediaInput> video;
        try {
            video = std::make_unique<FFmpegMediaInput>(videoFile.filename(),
                                                       videoFile.parent_path(), stop);
        } catch (const support::OperationCancelled&) {
            throw;
        } catch (const std::exception&) {
            failDecoding();
        }
        if (video->videoStreams().size() != 1 ||
            video->format()->streams[video->videoStreams().front()]->codecpar->codec_id ==
                AV_CODEC_ID_NONE) {
            failDecoding();
        }
        // All sources are opened and placed before the output exists, so failures up to here have
        // no file to remove.
        PreparedAudio prepared = prepareAudio(audio, stop);

        FFmpegMovieOutput output(destination, container);
        // Set only after the constructor has returned. If it throws because a file already stands
        // at the path, the handler below leaves that file alone.
        created = true;
        // Declared after output, so it is destroyed first, and its destructor waits for a callback
        // running on another thread. The callback therefore cannot reach a destroyed output.
        std::stop_callback cancelWriting(stop, [&output] { output.cancel(); });
        MuxWriter(output, *video, prepared, stop).run();
        support::throwIfCancelled(stop);
        // Checked again now that the sources have been read to the end; a throw here discards the
        // finished movie as well.
        audio.validateSourceUnchanged(stop);
        // Returns the start and length of the audio in seconds: ticks 30000 to 90000 give 0.5 and
        // 1.0.
        return {
            MediaTime{prepared.earliest, MediaTime::kMovieTimescale}.seconds(),
            MediaTime{prepared.latest - prepared.earliest, MediaTime::kMovieTimescale}.seconds()};
    } catch (...) {
        // By now unwinding has destroyed the output, so the partial file is removed after the
        // muxer has let go of it.
        if (created) {
            ::unlink(destination.c_str());
        }
        // Rethrows the current exception to sort it by type: project failures and cancellation go
        // out unchanged, other standard exceptions are wrapped as a writer failure.
        try {
            throw;
        } catch (const ProjectOperationFailure&) {
            throw;
        } catch (const support::OperationCancelled&) {
            throw;
        } catch (const std::exception&) {
            // Cancelling makes the file writes fail, which surfaces as an FFmpeg error. When a
            // stop was requested, that error is reported as the cancellation it came from.
            if (stop.stop_requested()) {
                throw support::OperationCancelled();
            }
            throw MovieWriterFailure::writerFailure(std::current_exception());
        }
    }
}

}  // namespace mirel::render
