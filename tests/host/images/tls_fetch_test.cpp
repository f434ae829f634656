// Downloads over TLS verify the server's certificate: a server with a self-signed certificate
// is refused, although it serves the image to a client that does not check.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "images/fetch.hpp"
#include "images/image_samples.hpp"
#include "images/local_http_server.hpp"
#include "images/messages.hpp"

namespace penvale::images {
namespace {

// One-connection-at-a-time HTTPS server with a fresh self-signed certificate for 127.0.0.1.
class SelfSignedHttpsServer {
 public:
  explicit SelfSignedHttpsServer(std::string body) : body_(std::move(body)) {
    context_ = SSL_CTX_new(TLS_server_method());
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starting the validity 60 seconds in the past keeps a slightly different clock from making
    // the certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    const bool loaded = SSL_CTX_use_certificate(context_, certificate) == 1 &&
                        SSL_CTX_use_PrivateKey(context_, key) == 1;
    // The context keeps its own references to the certificate and key once they are loaded, so the
    // local ones are released here on success and on failure alike.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!loaded) throw std::runtime_error("cannot load the test certificate");

    listener_ = penvale::testing::listen_on_loopback(8, port_);
    thread_ = std::thread([this] { serve(); });
  }

  // The serve loop polls every 20 ms and rechecks stopping_, so the join returns soon after the
  // flag is set.
  ~SelfSignedHttpsServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(context_);
  }

  std::string url(const std::string& target) const {
    return "https://127.0.0.1:" + std::to_string(port_) + target;
  }
  // Counts accepted connections, whether or not their handshake finished.
  int handshakes_started() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // The count is raised before the handshake, so a client that rejects the certificate still
      // counts as one.
      ++connections_;
      // The two-second receive timeout keeps a stalled client from holding the only serving thread
      // forever.
      timeval patience{2, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
      SSL* tls = SSL_new(context_);
      SSL_set_fd(tls, client);
      // A client that refuses the certificate aborts the handshake, so it gets no reply. The loop
      // then frees the session and closes the socket.
      if (SSL_accept(tls) == 1) {
        std::string request;
        char buffer[4096];
        // Reads until the end of the request head; the request's content is not looked at.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const int got = SSL_read(tls, buffer, sizeof buffer);
          if (got <= 0) break;
          request.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
            "\r\nConnection: close\r\n\r\n" + body_;
        SSL_write(tls, reply.data(), static_cast<int>(reply.size()));
        SSL_shutdown(tls);
      }
      SSL_free(tls);
      ::close(client);
    }
  }

  std::string body_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Curl write callback: appends each chunk to the string behind out. Returning size × count tells
// curl the whole chunk was taken.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

TEST(TlsDownloads, AnUntrustedCertificateIsRefused) {
  // Clearing proxy variables makes both clients connect straight to the loopback server.
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy"})
    ::unsetenv(name);
  const std::string image = testing::png_bytes(200);
  SelfSignedHttpsServer server(image);

  auto fetched = fetch_image(server.url("/a.png"), 1000);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.message(), messages::kDownloadFailed);
  // One connection shows the refusal came from a real handshake with this server.
  EXPECT_EQ(server.handshakes_started(), 1);

  // The server itself works: a client that skips the check gets the image.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> careless(curl_easy_init(), curl_easy_cleanup);
  std::string body;
  curl_easy_setopt(careless.get(), CURLOPT_URL, server.url("/a.png").c_str());
  // An empty proxy string turns off any proxy for this handle.
  curl_easy_setopt(careless.get(), CURLOPT_PROXY, "");
  // With peer and host checks off, the same self-signed certificate is accepted, which shows the
  // server itself works.
  curl_easy_setopt(careless.get(), CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(careless.get(), CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(careless.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(careless.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(careless.get(), CURLOPT_TIMEOUT_MS, 5000L);
  ASSERT_EQ(curl_easy_perform(careless.get()), CURLE_OK);
  EXPECT_EQ(body, image);
}

}  // namespace
}  // namespace penvale::images
