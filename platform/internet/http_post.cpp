#include "platform/internet/http_post.h"

#include <curl/curl.h>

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
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.totalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: other threads run
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);

    CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (result != CURLE_OK || buffer.tooLong) {
        answer.clear();
        return false;
    }
    return true;
}

}  // namespace platform
