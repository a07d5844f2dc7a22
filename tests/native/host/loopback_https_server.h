// A small HTTPS server on 127.0.0.1 for tests of the image cache. Its key and self-signed certificate
// are made when it starts, so the certificate is trusted only by the cache instances a test gives it to.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumenfall::testing {

// Tests fill this by position, as in {404, "text/plain", "gone", {}, {}}, so the order of the
// fields is part of its use.
struct TestResponse {
  int status = 200;
  std::string contentType = "application/octet-stream";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Held back this long before anything is sent (for time-outs).
  std::chrono::milliseconds delay{0};
};

// One thread accepts and each connection gets a thread of its own, which answers a single request.
// mutex_ guards stopping_, connections_, handlers_ and hits_; the port, the certificate and the
// TLS context are set before the acceptor starts and stay unchanged while it runs.
class LoopbackHttpsServer {
 public:
  using Handler = std::function<TestResponse(const std::string& path)>;

  // `hostName` goes into the certificate beside 127.0.0.1.
  explicit LoopbackHttpsServer(std::string hostName = "images.test") : hostName_(std::move(hostName)) {
    // A client that hangs up mid-body must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // Has to come before the acceptor starts, because every connection takes its TLS state from
    // context_.
    makeCertificate();
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, which lets the system choose a free one. getsockname reads the chosen port
    // back, so several servers can run side by side.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 128) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackHttpsServer() {
    {
      std::lock_guard lock(mutex_);
      // Set before the listening socket is shut down: the acceptor looks at the flag when accept4
      // returns, and would otherwise go round again.
      stopping_ = true;
    }
    // Ends the delays that responses are sitting out, so that shutting down does not take as long
    // as the longest delay.
    wake_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    // After this join no new connection thread can appear, so the list taken below is complete.
    acceptor_.join();
    ::close(listenFd_);
    std::vector<std::thread> connections;
    {
      std::lock_guard lock(mutex_);
      // The threads are moved out and joined without the lock, since answer() takes mutex_ and a
      // join under it could wait for ever.
      connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    // Freed last, when no connection thread can still create a session from it.
    SSL_CTX_free(context_);
  }

  int port() const { return port_; }
  const std::string& hostName() const { return hostName_; }
  const std::string& certificatePem() const { return certificatePem_; }
  std::string origin() const { return "https://" + hostName_ + ":" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }
  // The libcurl resolve entry that sends the host name to this server.
  std::string resolveEntry() const { return hostName_ + ":" + std::to_string(port_) + ":127.0.0.1"; }

  void route(const std::string& path, const TestResponse& response) {
    handle(path, [response](const std::string&) { return response; });
  }
  // Replaces an earlier handler for the same path and may be called while the server runs.
  // Handlers run on connection threads, possibly several at once, so whatever they share needs its
  // own lock.
  void handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
  }
  // Counts requests that reached answer(), including those for paths without a handler. The hit is
  // added before the handler runs, so a request held in its handler is already counted.
  int hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }
  int totalHits() const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [path, count] : hits_) total += count;
    return total;
  }
  // Requests being answered right now, and the most that were at any one moment.
  int mostInFlight() const { return mostInFlight_; }

 private:
  void makeCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows the
    // extension added below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Offsets in seconds from now: valid from one hour ago until one day ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(hostName_.c_str()), -1,
                               -1, 0);
    // The issuer is the certificate's own subject, which makes it self-signed. The call copies the
    // name, so the common name has to be in place first.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX extensionContext;
    X509V3_set_ctx_nodb(&extensionContext);
    X509V3_set_ctx(&extensionContext, certificate, certificate, nullptr, nullptr, 0);
    const std::string altNames = "DNS:" + hostName_ + ",IP:127.0.0.1";
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &extensionContext, NID_subject_alt_name, altNames.c_str());
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    // The signature covers all the fields set above; a field changed after this line would make it
    // invalid.
    X509_sign(certificate, key, EVP_sha256());

    BIO* pem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(pem, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(pem, &data);
    // The data pointer leads into the BIO's own buffer, so the text is copied before the BIO is
    // freed.
    certificatePem_.assign(data, static_cast<std::size_t>(size));
    BIO_free(pem);

    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, certificate);
    SSL_CTX_use_PrivateKey(context_, key);
    // The context holds its own references to the certificate and the key, so the local ones can
    // be released.
    X509_free(certificate);
    EVP_PKEY_free(key);
  }

  void acceptLoop() {
    while (true) {
      // Blocks without the lock; mutex_ is taken only once accept4 has returned, so hits() and
      // handle() keep working in between.
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard lock(mutex_);
      if (stopping_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd < 0) continue;
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, fd);
    // A client that rejects the certificate ends the handshake here, and the connection closes
    // without adding a hit.
    if (SSL_accept(ssl) == 1) {
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the headers. A client that closes earlier leaves a
      // partial request, which is answered only if its request line already has two spaces.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const auto firstSpace = request.find(' ');
      // For "GET /a.png HTTP/1.1" the spaces are at 3 and 10, so the path is the 6 characters from
      // position 4. Without a first space, npos + 1 wraps to 0 and this search finds nothing
      // either.
      const auto secondSpace = request.find(' ', firstSpace + 1);
      if (firstSpace != std::string::npos && secondSpace != std::string::npos) {
        answer(ssl, request.substr(firstSpace + 1, secondSpace - firstSpace - 1));
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
  }

  void answer(SSL* ssl, const std::string& path) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      ++hits_[path];
      const auto it = handlers_.find(path);
      // Copied out so that it runs without the lock. A handler waiting at a test's gate would
      // otherwise block every other request.
      if (it != handlers_.end()) handler = it->second;
    }
    const int now = ++inFlight_;
    int most = mostInFlight_.load();
    // Raises the peak without a lock. A failed exchange reloads `most`, and the loop ends once
    // this thread has stored its count or another has stored one at least as high.
    while (now > most && !mostInFlight_.compare_exchange_weak(most, now)) {
    }
    TestResponse response = handler ? handler(path) : TestResponse{404, "text/plain", "no such test file", {}, {}};
    if (response.delay.count() > 0) {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, response.delay, [this] { return stopping_; });
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) +
                       " Test\r\nContent-Type: " + response.contentType +
                       "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) head.append(name).append(": ").append(value).append("\r\n");
    head += "\r\n";
    const std::string message = head + response.body;
    std::size_t sent = 0;
    while (sent < message.size()) {
      // Writes at most 65536 bytes a call, which also keeps the length within int: a message of
      // 100000 bytes goes out as 65536 and 34464 if both writes are complete.
      const int n = SSL_write(ssl, message.data() + sent,
                              static_cast<int>(std::min<std::size_t>(message.size() - sent, 1 << 16)));
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // Reached after a failed write too. A request counts as in flight through its handler, its
    // delay and its sending.
    --inFlight_;
  }

  std::string hostName_;
  std::string certificatePem_;
  SSL_CTX* context_ = nullptr;
  int listenFd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, int> hits_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> mostInFlight_{0};
};

}  // namespace lumenfall::testing
