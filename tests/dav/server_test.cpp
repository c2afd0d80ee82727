// The server over the in-memory tree, spoken to over loopback with raw
// requests: what a careless server gets wrong with hostile or unusual
// clients. The protocol at large is litmus's job (litmus_test.sh).
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "dav/memory_backend.h"
#include "dav/server.h"
#include "loopback_socket.h"
#include "provider/tls_setup.h"
#include "provider_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// A client over plain TCP or, given a CA file, over TLS that must trust
// the server's certificate for 127.0.0.1.
class Client {
public:
    explicit Client(std::uint16_t port, const std::string& caFile = "") {
        fd_ = testsupport::LoopbackSocket(port, false);
        if (caFile.empty() || fd_ < 0) return;
        timeval wait{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(context_);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
        SSL_set_fd(ssl_, fd_);
        secured_ = SSL_connect(ssl_) == 1;
    }
    ~Client() {
        if (ssl_) SSL_free(ssl_);
        if (context_) SSL_CTX_free(context_);
        if (fd_ >= 0) close(fd_);
    }
    bool Secured() const { return secured_; }
    bool Send(const std::string& bytes) {
        if (ssl_)
            return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // One response with a Content-Length body, leaving the connection open;
    // or, untilClosed, everything until the server closes. At most `ms` long.
    std::string Read(int ms = 5000, bool untilClosed = false) {
        std::string all;
        for (auto deadline = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < deadline;) {
            std::size_t end = all.find("\r\n\r\n");
            if (!untilClosed && end != std::string::npos) {
                std::size_t at = all.find("Content-Length: ");
                std::size_t length = at == std::string::npos ? 0 : std::stoul(all.substr(at + 16));
                if (all.size() >= end + 4 + length) return all;
            }
            char chunk[65536];
            long got;
            if (ssl_) {
                got = SSL_read(ssl_, chunk, sizeof chunk);
            } else {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) continue;
                got = recv(fd_, chunk, sizeof chunk, 0);
            }
            if (got <= 0) break;
            all.append(chunk, static_cast<std::size_t>(got));
        }
        return all;
    }

private:
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    bool secured_ = false;
};

int StatusOf(const std::string& response) {
    return response.size() > 12 && response.compare(0, 9, "HTTP/1.1 ") == 0 ? std::stoi(response.substr(9, 3)) : 0;
}

std::string BodyOf(const std::string& response) {
    std::size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

class DavServer : public ::testing::Test {
protected:
    void StartWith(dav::ServerOptions options) {
        options.token = "tok";
        server_.reset(new dav::Server(backend_, options));
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
    }
    void SetUp() override {
        dav::ServerOptions options;
        options.http.headMs = options.http.idleMs = options.http.ioMs = 800;
        options.http.graceMs = 500;
        options.http.minBytesPerSecond = 1000;
        options.maxConnections = 5;
        StartWith(options);
    }
    std::string Ask(const std::string& request) {
        Client client(server_->Port());
        EXPECT_TRUE(client.Send(request));
        return client.Read();
    }
    std::string Put(const std::string& path, const std::string& body) {
        return Ask("PUT /tok" + path + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    std::string Get(const std::string& path, const std::string& extra = "") {
        return Ask("GET /tok" + path + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n" + extra + "\r\n");
    }

    // Waits, within a bound, until the server serves `count` connections:
    // the accepting thread and the clients' sockets race otherwise.
    bool AwaitConnections(std::size_t count) {
        for (int i = 0; i < 300 && server_->Connections() != count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return server_->Connections() == count;
    }

    dav::MemoryBackend backend_;
    std::unique_ptr<dav::Server> server_;
};

TEST_F(DavServer, HostileRequestsAreRefused) {
    ASSERT_EQ(StatusOf(Put("/secret.txt", "s3cret")), 201);
    ASSERT_EQ(StatusOf(Ask("MKCOL /tok/d HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")), 201);
    auto padded = [](std::size_t size) {  // a HEAD of `size` bytes with its blank line
        const std::string start = "HEAD /tok/secret.txt HTTP/1.1\r\nHost: h\r\nX: ";
        return start + std::string(size - start.size() - 4, 'v') + "\r\n\r\n";
    };
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        // No token: 404 with nothing in it, whatever the method.
        {"GET /secret.txt HTTP/1.1\r\nHost: h\r\n\r\n", 404},
        {"PROPFIND / HTTP/1.1\r\nHost: h\r\nDepth: 1\r\n\r\n", 404},
        {"GET /tok2/secret.txt HTTP/1.1\r\nHost: h\r\n\r\n", 404},
        {"OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        // Traversal in the path (its spellings: DavPaths).
        {"GET /tok/d/%2e%2e/secret.txt HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        // Destinations outside the tree or on another server.
        {"COPY /tok/secret.txt HTTP/1.1\r\nHost: h\r\nDestination: /tok/d/../../x\r\n\r\n", 400},
        {"COPY /tok/secret.txt HTTP/1.1\r\nHost: h\r\nDestination: http://evil/tok/x\r\n\r\n", 502},
        {"MOVE /tok/secret.txt HTTP/1.1\r\nHost: h\r\nDestination: /other/x\r\n\r\n", 502},
        {"MOVE /tok/d HTTP/1.1\r\nHost: h\r\nDestination: /tok/d/inner\r\n\r\n", 403},
        {"MOVE /tok/ HTTP/1.1\r\nHost: h\r\nDestination: /tok/x\r\n\r\n", 403},
        {"DELETE /tok/ HTTP/1.1\r\nHost: h\r\n\r\n", 403},
        // Depth infinity is refused with its precondition.
        {"PROPFIND /tok/ HTTP/1.1\r\nHost: h\r\n\r\n", 403},
        // Framing tricks, and a head bounded with its blank line: one byte over is refused.
        {"PUT /tok/x HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"PUT /tok/x HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400},
        {"PUT /tok/x HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
        {"PUT /tok/x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
        {padded(16 * 1024), 200},
        {padded(16 * 1024 + 1), 431},
    };
    for (const Case& c : cases) {
        std::string response = Ask(c.request);
        EXPECT_EQ(StatusOf(response), c.status) << c.request.substr(0, 120) << "\n" << response;
        EXPECT_EQ(response.find("s3cret"), std::string::npos);
        if (c.status == 404) {
            EXPECT_EQ(BodyOf(response), "");
        }
    }
    std::string body = BodyOf(Get("/secret.txt"));
    EXPECT_EQ(body, "s3cret");  // nothing above moved or removed it
}

TEST_F(DavServer, HugeAnnouncedBodyIsRefusedUnread) {
    Client greedy(server_->Port());
    ASSERT_TRUE(greedy.Send("PROPFIND /tok/ HTTP/1.1\r\nHost: h\r\nDepth: 0\r\nContent-Length: 2147483648\r\n\r\n<a>"));
    // Refused at once: had the server read on, the body's silence would end it with another status.
    EXPECT_EQ(StatusOf(greedy.Read(3000, true)), 413);
    // The same through chunks, with no length announced: cut at the bound.
    Client chunked(server_->Port());
    ASSERT_TRUE(chunked.Send("PROPFIND /tok/ HTTP/1.1\r\nHost: h\r\nDepth: 0\r\nTransfer-Encoding: chunked\r\n\r\n"));
    std::string piece = "100000\r\n" + std::string(0x100000, ' ') + "\r\n";
    chunked.Send(piece);
    chunked.Send(piece);
    chunked.Send("0\r\n\r\n");  // whole, and still over the bound
    EXPECT_EQ(StatusOf(chunked.Read(3000, true)), 413);
}

TEST_F(DavServer, SlowAndIdleClientsAreCutWhileOthersAreServed) {
    ASSERT_EQ(StatusOf(Put("/f", "x")), 201);
    ASSERT_TRUE(AwaitConnections(0));
    // Five slow clients fill every slot: one trickles its head, one its body
    // (never silent long enough for the silence bound), one never finishes
    // its body, two send nothing.
    Client trickle(server_->Port()), trickleBody(server_->Port()), stalledBody(server_->Port()), idle1(server_->Port()),
        idle2(server_->Port());
    ASSERT_TRUE(stalledBody.Send("PUT /tok/g HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\nabc"));
    ASSERT_TRUE(trickleBody.Send("PUT /tok/h HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n"));
    std::thread dribble([&] {
        std::string head = "GET /tok/f HTTP/1.1\r\nHost: h\r\n";
        bool headGoes = true, bodyGoes = true;
        for (std::size_t i = 0; i < 30 && (headGoes || bodyGoes); ++i) {
            if (headGoes) headGoes = trickle.Send(std::string(1, head[i % head.size()]));
            if (bodyGoes) bodyGoes = trickleBody.Send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    EXPECT_TRUE(AwaitConnections(5));
    // While they hold the slots a new client is told to come back, at once.
    EXPECT_EQ(StatusOf(Get("/f")), 503);
    // Every one of them is cut within the bounds, and the slots free up.
    auto before = Clock::now();
    EXPECT_EQ(StatusOf(trickle.Read(4000, true)), 0);
    EXPECT_EQ(StatusOf(stalledBody.Read(4000, true)), 400);
    EXPECT_EQ(StatusOf(trickleBody.Read(4000, true)), 400);
    idle1.Read(4000, true);
    idle2.Read(4000, true);
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(3000));
    dribble.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(BodyOf(Get("/f")), "x");
    // The torn PUT left nothing behind, not even under its transfer name.
    EXPECT_EQ(StatusOf(Get("/g")), 404);
    std::vector<dav::Entry> entries;
    ASSERT_EQ(backend_.ReadDir("/", entries), dav::Status::Ok);
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(DavServer, TornPutKeepsTheOldContent) {
    ASSERT_EQ(StatusOf(Put("/f", "old")), 201);
    {
        Client client(server_->Port());
        ASSERT_TRUE(client.Send("PUT /tok/f HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nnew"));
    }  // closed after 3 of 10 bytes
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(BodyOf(Get("/f")), "old");
}

TEST_F(DavServer, ChunkedPutAndKeepAlive) {
    Client client(server_->Port());
    ASSERT_TRUE(client.Send(
        "PUT /tok/c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\n"
        "Trailer: x\r\n\r\n"));
    EXPECT_EQ(StatusOf(client.Read()), 201);
    ASSERT_TRUE(client.Send("GET /tok/c HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(BodyOf(client.Read()), "hello world");
    // Malformed chunk sizes end the request and the connection.
    Client bad(server_->Port());
    ASSERT_TRUE(
        bad.Send("PUT /tok/c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"));
    EXPECT_EQ(StatusOf(bad.Read(5000, true)), 400);
    EXPECT_EQ(BodyOf(Get("/c")), "hello world");
}

TEST_F(DavServer, ByteRanges) {
    ASSERT_EQ(StatusOf(Put("/r", "0123456789")), 201);
    struct Case {
        const char* range;
        int status;
        const char* body;
    } cases[] = {
        {"bytes=0-3", 206, "0123"},
        {"bytes=5-", 206, "56789"},
        {"bytes=-3", 206, "789"},
        {"bytes=8-100", 206, "89"},
        {"bytes=-100", 206, "0123456789"},
        {"bytes=10-", 416, ""},
        {"bytes=3-1", 200, "0123456789"},
        {"bytes=0-1,3-4", 200, "0123456789"},  // several ranges: the whole file
        {"items=0-1", 200, "0123456789"},
        {"bytes=3-3", 206, "3"},
        // A range asked of another version gets the whole file.
        {"bytes=0-3\r\nIf-Range: \"other\"", 200, "0123456789"},
    };
    for (const Case& c : cases) {
        std::string response = Get("/r", std::string("Range: ") + c.range + "\r\n");
        EXPECT_EQ(StatusOf(response), c.status) << c.range;
        if (c.status != 416) {
            EXPECT_EQ(BodyOf(response), c.body) << c.range;
            EXPECT_NE(response.find("Content-Length: " + std::to_string(std::strlen(c.body)) + "\r\n"),
                      std::string::npos)
                << c.range << ": the length sent is the length served";
        }
    }
    std::string head = Ask("HEAD /tok/r HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_NE(head.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(head), "");
}

TEST_F(DavServer, PropfindListsMembersWithLiveProperties) {
    ASSERT_EQ(StatusOf(Put("/a%20b.txt", "abc")), 201);
    ASSERT_EQ(StatusOf(Ask("MKCOL /tok/sub HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")), 201);
    std::string response = Ask("PROPFIND /tok/ HTTP/1.1\r\nHost: h\r\nDepth: 1\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(StatusOf(response), 207);
    std::string body = BodyOf(response);
    for (const char* expected :
         {"<D:href>/tok/</D:href>", "<D:href>/tok/a%20b.txt</D:href>", "<D:href>/tok/sub/</D:href>",
          "<D:getcontentlength>3</D:getcontentlength>",
          // SHA-256 of "abc", as the ETag takes it.
          "<D:getetag>&quot;ba7816bf8f01cfea414140de5dae2223&quot;</D:getetag>", "<D:collection/>"})
        EXPECT_NE(body.find(expected), std::string::npos) << expected << "\n" << body;
}

TEST_F(DavServer, WindowsTimesAreKeptAndLivePropertiesProtected) {
    ASSERT_EQ(StatusOf(Put("/w", "x")), 201);
    std::string patch =
        "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:schemas-microsoft-com:\"><D:set>"
        "<D:prop><Z:Win32LastModifiedTime>Sun, 06 Nov 1994 08:49:37 GMT</Z:Win32LastModifiedTime>"
        "<Z:Win32FileAttributes>00000020</Z:Win32FileAttributes></D:prop></D:set></D:propertyupdate>";
    std::string response = Ask("PROPPATCH /tok/w HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(patch.size()) + "\r\n\r\n" + patch);
    ASSERT_EQ(StatusOf(response), 207);
    EXPECT_NE(response.find("HTTP/1.1 200 OK"), std::string::npos);
    dav::Entry entry;
    ASSERT_EQ(backend_.GetAttr("/w", entry), dav::Status::Ok);
    EXPECT_EQ(entry.modifiedNs, 784111777ll * 1000000000);
    // A live property in the same request: nothing is applied.
    std::string mixed =
        "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x xmlns=\"urn:y\">1</x><D:getetag>e</D:getetag>"
        "</D:prop></D:set></D:propertyupdate>";
    response = Ask("PROPPATCH /tok/w HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: " +
                   std::to_string(mixed.size()) + "\r\n\r\n" + mixed);
    EXPECT_NE(response.find("HTTP/1.1 403 Forbidden"), std::string::npos) << response;
    EXPECT_NE(response.find("HTTP/1.1 424 Failed Dependency"), std::string::npos) << response;
    std::string find = "<D:propfind xmlns:D=\"DAV:\"><D:prop><x xmlns=\"urn:y\"/></D:prop></D:propfind>";
    response = Ask("PROPFIND /tok/w HTTP/1.1\r\nHost: h\r\nDepth: 0\r\nConnection: close\r\nContent-Length: " +
                   std::to_string(find.size()) + "\r\n\r\n" + find);
    EXPECT_NE(response.find("HTTP/1.1 404 Not Found"), std::string::npos) << response;
}

// Certificates made once for the TLS cases.
const provider::TlsFiles& TestCertificates() {
    static const provider::TlsFiles files = [] {
        provider::TlsFiles made;
        std::string error;
        EXPECT_TRUE(provider::MakeTestCertificates(testsupport::MakeTempDir("dav-tls"), made, error)) << error;
        return made;
    }();
    return files;
}

// Beyond loopback all of TLS and a user are needed, and a user never goes
// without TLS; each row names the one thing wrong.
TEST(DavServerStart, RefusesWhatWouldExposeTheMailbox) {
    const provider::TlsFiles& tls = TestCertificates();
    struct Row {
        const char* address;
        std::string cert, key, user, password;
    } rows[] = {
        {"0.0.0.0", "", "", "", ""},
        {"0.0.0.0", tls.certFile, tls.keyFile, "", ""},         // TLS without a user
        {"0.0.0.0", "", "", "ana", "pw"},                       // a user without TLS
        {"127.0.0.1", "", "", "ana", "pw"},                     // ... on loopback too
        {"127.0.0.1", tls.certFile, "", "ana", "pw"},           // a certificate without its key
        {"127.0.0.1", tls.certFile, tls.caFile, "ana", "pw"},   // a key that is not the certificate's
        {"127.0.0.1", tls.certFile, tls.keyFile, "a:b", "pw"},  // ':' ends the user name in Basic
        {"127.0.0.1", tls.certFile, tls.keyFile, "ana", ""},
        {"not-an-address", tls.certFile, tls.keyFile, "ana", "pw"},
    };
    dav::MemoryBackend backend;
    for (const Row& row : rows) {
        dav::ServerOptions options;
        options.address = row.address;
        options.tlsCert = row.cert;
        options.tlsKey = row.key;
        options.user = row.user;
        options.password = row.password;
        dav::Server server(backend, options);
        std::string error;
        EXPECT_FALSE(server.Start(error)) << row.address << ' ' << row.user << ' ' << row.key;
        EXPECT_FALSE(error.empty());
    }
    dav::ServerOptions options;
    dav::Server a(backend, options), b(backend, options);
    EXPECT_NE(a.Token(), b.Token());  // random per server
    EXPECT_EQ(a.Token().size(), 32u);
}

// Over TLS to one user: a stranger learns nothing and stores nothing, the
// user is served, and plain HTTP on the TLS port gets no answer.
TEST_F(DavServer, TlsServesOnlyTheUser) {
    const provider::TlsFiles& tls = TestCertificates();
    dav::ServerOptions options;
    options.tlsCert = tls.certFile;
    options.tlsKey = tls.keyFile;
    options.user = "ana";
    options.password = "pä:ss word";
    StartWith(options);
    EXPECT_EQ(server_->Url().rfind("https://127.0.0.1:", 0), 0u) << server_->Url();
    Put("/f", "plain");                                                        // refused below: not TLS
    const std::string good = "Authorization: Basic YW5hOnDDpDpzcyB3b3Jk\r\n";  // ana:pä:ss word
    struct Row {
        std::string request;
        int status;
    } rows[] = {
        {"GET /tok/ HTTP/1.1\r\nHost: h\r\n\r\n", 401},
        {"GET /tok/ HTTP/1.1\r\nHost: h\r\nAuthorization: Basic YW5hOnBhc3M=\r\n\r\n", 401},  // ana:pass
        {"GET /tok/ HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer YW5hOnDDpDpzcyB3b3Jk\r\n\r\n", 401},
        {"GET /tok/ HTTP/1.1\r\nHost: h\r\nAuthorization: Basic YW5hOnDDpDpzcyB3b3Jkx\r\n\r\n", 401},
        {"PUT /tok/f HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nbytes", 401},
        {"GET /f HTTP/1.1\r\nHost: h\r\n" + good + "\r\n", 404},      // the token is still needed
        {"GET /tok/f HTTP/1.1\r\nHost: h\r\n" + good + "\r\n", 404},  // neither PUT stored
        {"PUT /tok/f HTTP/1.1\r\nHost: h\r\n" + good + "Content-Length: 5\r\n\r\nbytes", 201},
        {"GET /tok/f HTTP/1.1\r\nHost: h\r\nauthorization:  basic  YW5hOnDDpDpzcyB3b3Jk \r\n\r\n", 200},
    };
    for (const Row& row : rows) {
        Client client(server_->Port(), tls.caFile);
        ASSERT_TRUE(client.Secured());
        ASSERT_TRUE(client.Send(row.request));
        const std::string response = client.Read();
        EXPECT_EQ(StatusOf(response), row.status) << row.request << response;
        if (row.status == 401) {
            EXPECT_NE(response.find("WWW-Authenticate: Basic realm="), std::string::npos);
        }
    }
    Client plain(server_->Port());
    plain.Send("GET /tok/f HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(StatusOf(plain.Read(2000, true)), 0);
    Client served(server_->Port(), tls.caFile);  // and it still serves
    ASSERT_TRUE(served.Secured());
    served.Send("GET /tok/f HTTP/1.1\r\nHost: h\r\n" + good + "\r\n");
    EXPECT_EQ(BodyOf(served.Read()), "bytes");
}

// Locks, If headers, Depth and Overwrite over one tree: each step names
// what a careless server lets through. "{lock}" stands for the token the
// first LOCK handed out.
TEST_F(DavServer, LocksIfHeadersDepthAndOverwrite) {
    for (const char* path : {"/f", "/g", "/d/m"}) {
        if (std::string(path) == "/d/m") {
            ASSERT_EQ(StatusOf(Ask("MKCOL /tok/d HTTP/1.1\r\nHost: h\r\n\r\n")), 201);
        }
        ASSERT_EQ(StatusOf(Put(path, path)), 201);
    }
    const std::string lockInfo =
        "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
        "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";
    struct Step {
        std::string request;
        int status;
        const char* says;  // in the answer, when not empty
    } steps[] = {
        {"LOCK /tok/d/m HTTP/1.1\r\nHost: h\r\nDepth: 0\r\nTimeout: Second-99999\r\nContent-Length: " +
             std::to_string(lockInfo.size()) + "\r\n\r\n" + lockInfo,
         200, "<D:depth>0</D:depth><D:timeout>Second-3600</D:timeout>"},
        // Without the token: not the member, not its collection, not moved away.
        {"DELETE /tok/d HTTP/1.1\r\nHost: h\r\n\r\n", 423, ""},
        {"MOVE /tok/d/m HTTP/1.1\r\nHost: h\r\nDestination: /tok/m2\r\n\r\n", 423, ""},
        // A token proves nothing about a path its lock does not cover, nor a wrong tag.
        {"PUT /tok/f HTTP/1.1\r\nHost: h\r\nIf: (<{lock}>)\r\nContent-Length: 1\r\n\r\nx", 412, ""},
        {"PUT /tok/f HTTP/1.1\r\nHost: h\r\nIf: ([\"not-its-tag\"])\r\nContent-Length: 1\r\n\r\nx", 412, ""},
        {"UNLOCK /tok/f HTTP/1.1\r\nHost: h\r\nLock-Token: <{lock}>\r\n\r\n", 409, ""},
        // Depth and Overwrite; never into itself.
        {"COPY /tok/d HTTP/1.1\r\nHost: h\r\nDestination: /tok/d/inner\r\n\r\n", 403, ""},
        {"DELETE /tok/d HTTP/1.1\r\nHost: h\r\nDepth: 0\r\n\r\n", 400, ""},
        {"COPY /tok/d HTTP/1.1\r\nHost: h\r\nDepth: 0\r\nDestination: /tok/e\r\n\r\n", 201, ""},
        {"GET /tok/e/m HTTP/1.1\r\nHost: h\r\n\r\n", 404, ""},
        {"COPY /tok/f HTTP/1.1\r\nHost: h\r\nOverwrite: F\r\nDestination: /tok/g\r\n\r\n", 412, ""},
        {"COPY /tok/f HTTP/1.1\r\nHost: h\r\nDestination: /tok/g\r\n\r\n", 204, ""},
        // With the token, in its place.
        {"UNLOCK /tok/d/m HTTP/1.1\r\nHost: h\r\nLock-Token: <{lock}>\r\n\r\n", 204, ""},
        {"DELETE /tok/d HTTP/1.1\r\nHost: h\r\n\r\n", 204, ""},
    };
    std::string token;
    for (Step& step : steps) {
        for (std::size_t at; (at = step.request.find("{lock}")) != std::string::npos;)
            step.request.replace(at, 6, token);
        std::string response = Ask(step.request);
        EXPECT_EQ(StatusOf(response), step.status) << step.request.substr(0, 80) << "\n" << response;
        EXPECT_NE(response.find(step.says), std::string::npos) << response;
        std::size_t at = response.find("Lock-Token: <");
        if (token.empty() && at != std::string::npos)
            token = response.substr(at + 13, response.find('>', at) - at - 13);
    }
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(BodyOf(Get("/g")), "/f");
}

}  // namespace
