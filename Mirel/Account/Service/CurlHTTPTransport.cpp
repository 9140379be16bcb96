/*
 * Performs HTTP requests with libcurl, blocking the caller until the transfer ends. stream() sets
 * up a handle and a Transfer on its own stack, which the header, body and progress callbacks share
 * while curl_easy_perform runs. The receiver gets the head before the first body chunk, then the
 * chunks, then finished if all went well. send() is stream() with a receiver that collects
 * everything into one response. An exception caught in onBody waits in the Transfer until stream()
 * rethrows it.
 */
#include "Mirel/Account/Service/CurlHTTPTransport.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <mutex>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::account {

namespace {

bool equalsIgnoringCase(std::string_view lhs, std::string_view rhs) {
    if (lhs.size() != rhs.size()) {
        return false;
    }
    for (std::size_t index = 0; index < lhs.size(); ++index) {
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // above 127 can have.
        if (std::tolower(static_cast<unsigned char>(lhs[index])) !=
            std::tolower(static_cast<unsigned char>(rhs[index]))) {
            return false;
        }
    }
    return true;
}

// call_once lets several transports be constructed on different threads while the global setup
// still runs a single time.
void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one transfer. libcurl runs the callbacks on the thread that called
// curl_easy_perform, so it needs no lock, but it must outlive that call.
struct Transfer {
    std::stop_token stop;
    HTTPStreamReceiver* receiver = nullptr;
    long status = 0;
    HTTPHeaders headers;
    bool headDelivered = false;
    std::int64_t maximumBodyBytes = 0;
    std::int64_t bodyBytes = 0;
    // Set when onBody caught an exception; null otherwise.
    std::exception_ptr failure;
    CURL* handle = nullptr;

    // Hands over status and headers once. onBody calls it before each chunk, and stream() calls it
    // again after the transfer so that an answer without a body still delivers its head.
    void deliverHead() {
        if (headDelivered) {
            return;
        }
        headDelivered = true;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (receiver->head) {
            receiver->head(status, headers);
        }
    }
};

// libcurl passes one complete line per call, without a terminating null. Repeated fields are kept
// as separate entries in order of arrival, and the blank line that ends the head has no colon and
// is skipped.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->headers.clear();  // a new answer (after a redirect or a 100 Continue)
        return size * count;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view name = line.substr(0, colon);
        // "ETag: abc\r\n" leaves the name "ETag" and, once the blanks and line ending are trimmed,
        // the value "abc".
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' ||
                                  value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        transfer->headers.emplace_back(std::string(name), std::string(value));
    }
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    try {
        transfer->deliverHead();
        // Counted on the decoded bytes: a small compressed answer cannot grow past the limit.
        transfer->bodyBytes += static_cast<std::int64_t>(size * count);
        // Checked before forwarding, so the receiver never gets more than the limit. With a limit
        // of 10 and two chunks of 6, the first is passed on, and the second brings the count to 12
        // and throws.
        if (transfer->bodyBytes > transfer->maximumBodyBytes) {
            throw HTTPTransportFailure(HTTPTransportFailure::Kind::responseTooLarge,
                                       "the answer is larger than allowed");
        }
        if (transfer->receiver->body) {
            transfer->receiver->body(std::string_view(data, size * count));
        }
    } catch (...) {
        // The exception must not unwind through libcurl's C frames. It is stored here, and the
        // error return makes curl_easy_perform stop.
        transfer->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
}

// Feeds a streamed request body from its file, a piece at a time.
std::size_t onReadBody(char* buffer, std::size_t size, std::size_t count, void* context) {
    const int descriptor = *static_cast<const int*>(context);
    for (;;) {
        // A short read is fine, since libcurl asks again; zero means the end of the file.
        const ssize_t read = ::read(descriptor, buffer, size * count);
        if (read >= 0) {
            return static_cast<std::size_t>(read);
        }
        // A read interrupted by a signal is tried again; any other error aborts the upload.
        if (errno != EINTR) {
            return CURL_READFUNC_ABORT;
        }
    }
}

// Opens a body file: a regular file, never through a symbolic link.
support::FileDescriptor openBodyFile(const std::string& path, curl_off_t& size) {
    support::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    // fstat looks at the opened descriptor, not the path, so the file checked is the file later
    // read, even if the path is replaced in between.
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw HTTPTransportFailure(HTTPTransportFailure::Kind::transport,
                                   "the request body file cannot be read");
    }
    size = static_cast<curl_off_t>(status.st_size);
    return file;
}

// A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. libcurl calls this about
// once a second even when no data moves, so a stop request also ends a stalled transfer.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    return transfer->stop.stop_requested() ? 1 : 0;
}

}  // namespace

// The last of several fields with the same name wins. An absent field gives nullopt, a present but
// empty one an empty string.
std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [fieldName, value] : headers) {
        if (equalsIgnoringCase(fieldName, name)) {
            found = value;
        }
    }
    return found;
}

CurlHTTPTransport::CurlHTTPTransport(std::optional<std::filesystem::path> certificateAuthorities)
    : certificateAuthorities_(std::move(certificateAuthorities)) {
    initializeCurlOnce();
}

HTTPResponse CurlHTTPTransport::send(const HTTPRequest& request, std::stop_token stop) {
    HTTPResponse response;
    HTTPStreamReceiver receiver;
    // The lambdas refer to the local response, which works because stream() returns only after the
    // last callback. If stream() throws, the part collected so far is dropped.
    receiver.head = [&response](long status, const HTTPHeaders& headers) {
        response.status = status;
        response.headers = headers;
    };
    receiver.body = [&response](std::string_view chunk) { response.body.append(chunk); };
    stream(request, receiver, stop);
    return response;
}

void CurlHTTPTransport::stream(const HTTPRequest& request, HTTPStreamReceiver& receiver,
                               std::stop_token stop) {
    // A token stopped beforehand ends the call before any connection is made.
    if (stop.stop_requested()) {
        throw HTTPTransportFailure(HTTPTransportFailure::Kind::cancelled, "cancelled");
    }
    // Ownership by unique_ptr frees the handle on each of the throwing paths below.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                               &curl_easy_cleanup);
    if (!handle) {
        throw HTTPTransportFailure(HTTPTransportFailure::Kind::transport, "curl_easy_init failed");
    }
    CURL* curl = handle.get();
    Transfer transfer;
    transfer.stop = stop;
    transfer.receiver = &receiver;
    transfer.handle = curl;
    // A negative limit becomes zero. libcurl takes a maximum file size of zero as no limit, so in
    // that case the count in onBody is what refuses the first byte.
    transfer.maximumBodyBytes = std::max<std::int64_t>(request.maximumResponseBytes, 0);

    curl_slist* headerList = nullptr;
    for (const auto& [name, value] : request.headers) {
        // curl_slist_append copies the string, so the temporary may go away at once.
        headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
    }
    // libcurl adds "Expect: 100-continue" to larger uploads; the service never asks for it.
    headerList = curl_slist_append(headerList, "Expect:");
    // A name with nothing after the colon removes the header libcurl would add itself, here the
    // form content type it gives a POST.
    if (!request.body && !request.bodyFile) {
        headerList = curl_slist_append(headerList, "Content-Type:");
    }
    // libcurl keeps only a pointer to the list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(headerList,
                                                                        &curl_slist_free_all);

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // Keeps libcurl from using signals for timeouts, which is needed when transfers run on several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    // Without this flag a 3xx answer is delivered as it is. With it, up to five redirects are
    // followed, each to https only, even if the first URL was http.
    if (request.followsHTTPSRedirects) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000.0));
    // The connection phase never gets more time than the whole transfer: 30 seconds to connect
    // with 10 in total gives 10000 milliseconds.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(
                         std::min(request.connectTimeoutSeconds, request.timeoutSeconds) * 1000.0));
    if (request.lowSpeedBytesPerSecond > 0 && request.lowSpeedSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytesPerSecond);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
    }
    // A declared length past the limit is refused before any of the body arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(transfer.maximumBodyBytes));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (certificateAuthorities_) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, certificateAuthorities_->c_str());
    }
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // Declared outside the branch so that the file stays open, and the address given as READDATA
    // stays valid, while curl_easy_perform reads from it.
    support::FileDescriptor bodyFile;
    int bodyDescriptor = -1;
    if (request.bodyFile) {
        curl_off_t size = 0;
        bodyFile = openBodyFile(*request.bodyFile, size);
        bodyDescriptor = bodyFile.get();
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &onReadBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &bodyDescriptor);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
    } else if (request.body) {
        // libcurl does not copy these bytes, so the request must stay unchanged until the transfer
        // ends. The explicit size lets the body contain null bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
    } else if (request.method == "POST") {
        // Without a declared size of zero, libcurl would ask its read callback for the body, which
        // by default reads standard input.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting is off by default, and onProgress would never be called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(curl);
    // Comes first because libcurl reports an exception from onBody as a mere write error, which
    // would hide the real cause, such as responseTooLarge.
    if (transfer.failure) {
        std::rethrow_exception(transfer.failure);
    }
    // A stop request wins over any other result, even over a transfer that has just completed.
    if (result == CURLE_ABORTED_BY_CALLBACK || stop.stop_requested()) {
        throw HTTPTransportFailure(HTTPTransportFailure::Kind::cancelled, "cancelled");
    }
    if (result == CURLE_FILESIZE_EXCEEDED) {
        throw HTTPTransportFailure(HTTPTransportFailure::Kind::responseTooLarge,
                                   "the answer is larger than allowed");
    }
    // An HTTP error status is no failure here: a 404 completes with CURLE_OK and reaches the
    // receiver through its head.
    if (result != CURLE_OK) {
        throw HTTPTransportFailure(HTTPTransportFailure::Kind::transport,
                                   curl_easy_strerror(result));
    }
    transfer.deliverHead();
    if (receiver.finished) {
        // The string belongs to the handle, so it is copied before the handle is freed. After
        // redirects it is the last URL fetched.
        const char* finalURL = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalURL);
        receiver.finished(finalURL != nullptr ? std::string(finalURL) : request.url);
    }
}

}  // namespace mirel::account
