#include "platform/internet/http_post.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace platform {
namespace {

struct AnswerBuffer {
    std::string* bytes;
    std::size_t limit;
    bool tooLong = false;
};

std::size_t CollectAnswer(char* data, std::size_t size, std::size_t count, void* context) {
    auto& buffer = *static_cast<AnswerBuffer*>(context);
    std::size_t length = size * count;
    if (buffer.bytes->size() + length > buffer.limit) {
        buffer.tooLong = true;
        return 0;  // ends the transfer with an error
    }
    buffer.bytes->append(data, length);
    return length;
}

// How often a running request looks at its stop token and its deadline.
constexpr std::chrono::milliseconds kStopCheckInterval{50};

// Runs the transfer until it has ended, its deadline has passed or it is asked to stop.
CURLcode Perform(CURL* curl, const HttpPostRequest& request) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(request.totalTimeoutSeconds);
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, curl);
    CURLcode result = CURLE_OPERATION_TIMEDOUT;
    for (bool ended = false; !ended;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                ended = true;
            }
        }
        if (ended) break;
        if (request.stop.stop_requested()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline) break;
        const auto wait = std::min<Clock::duration>(kStopCheckInterval, deadline - now);
        curl_multi_poll(
            multi, nullptr, 0,
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) +
                1,
            nullptr);
    }
    // With the quick exit set, this does not wait for a resolution still in progress.
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool HttpPost(const HttpPostRequest& request, std::string& answer) {
    answer.clear();
    InitialiseCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) return false;

    std::string url = std::string(request.secure ? "https://" : "http://") + request.host + ":" +
                      std::to_string(request.port) + request.path;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type:");  // no content type declared
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    AnswerBuffer buffer{&answer, request.maxAnswerBytes};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Nothing below TLS 1.2 counts as a secure channel.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.totalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: other threads run
    // A name server that does not answer holds the resolver for as long as the system's
    // settings say (timeout times attempts); the request does not wait for it to give up.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);

    CURLcode result = Perform(curl, request);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (result != CURLE_OK || buffer.tooLong) {
        answer.clear();
        return false;
    }
    return true;
}

}  // namespace platform
