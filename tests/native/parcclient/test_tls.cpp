// The client library against the local service over TLS: a client that
// trusts the service's authority works as over plain HTTP, one that does not
// is refused in the handshake, and the service serves on after a refusal.
// The certificates are made at run time (tests/support/make-test-certs.sh).
#include "ServiceSession.h"

#include <curl/curl.h>

#include <cstdlib>
#include <stdexcept>

#ifndef MAKE_TEST_CERTS
#error "MAKE_TEST_CERTS must name tests/support/make-test-certs.sh"
#endif

namespace
{
// One set of certificates for the whole program: making them takes longer
// than a test.
const std::string& CertificateDir()
{
    static ScratchDir dir;
    static bool made = false;
    if (!made)
    {
        std::string command = std::string("'") + MAKE_TEST_CERTS + "' '" + dir.path + "/certs'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot make the test certificates: " + command);
        made = true;
    }
    static const std::string certs = dir.path + "/certs";
    return certs;
}

class TlsService : public ServiceSession
{
protected:
    TlsService()
        : ServiceSession(TlsOptions())
    {
    }

    static ServiceOptions TlsOptions()
    {
        ServiceOptions options = SeededOptions();
        options.tlsCert = CertificateDir() + "/server.pem";
        options.tlsKey = CertificateDir() + "/server.key";
        return options;
    }

    std::unique_ptr<IServerConnection> Secure(const std::string& bundle)
    {
        std::unique_ptr<IServerConnection> connection = Configured("alice", "secret");
        connection->SetSecure(true);
        connection->SetCertificateFile(bundle.c_str());
        return connection;
    }

    static std::string Bundle(const char* name) { return CertificateDir() + "/" + name; }
};

// The body of a GET through libcurl that trusts the bundle; "" on a failure.
std::string Fetch(const std::string& url, const std::string& bundle)
{
    std::string body;
    CURL* curl = curl_easy_init();
    if (!curl)
        return body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK)
        body.clear();
    curl_easy_cleanup(curl);
    return body;
}

std::string Info(const CResponse& response)
{
    return response.GetResponseInformation() ? response.GetResponseInformation() : "";
}

TEST_F(TlsService, AClientThatTrustsTheAuthorityLogsInListsAndTransfersFiles)
{
    // The certificate names both; a large file crosses TLS in many records.
    for (const char* host : {"127.0.0.1", "localhost"})
    {
        SCOPED_TRACE(host);
        std::unique_ptr<IServerConnection> alice = Secure(Bundle("ca.pem"));
        CResponse login;
        ASSERT_TRUE(alice->Connect(host, service.port(), &login)) << Info(login);

        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse listed;
        ASSERT_TRUE(alice->ListFolder("docs", &nodes, &count, &listed)) << Info(listed);
        ASSERT_GE(count, 1);
        EXPECT_STREQ("a.txt", nodes[0].GetDisplayName());
        delete[] nodes;

        std::string content;
        for (int i = 0; content.size() < 300000; ++i)
            content += "line " + std::to_string(i) + "\n";
        WriteFile(Local("big.txt"), content);
        CResponse uploaded, downloaded;
        ASSERT_TRUE(alice->UploadFile(Local("big.txt").c_str(), "docs/big.txt", 0, &uploaded, nullptr))
            << Info(uploaded);
        ASSERT_TRUE(alice->DownloadFile("docs/big.txt", Local("back.txt").c_str(), &downloaded, nullptr))
            << Info(downloaded);
        EXPECT_TRUE(ReadFile(Local("back.txt")) == content);
        ASSERT_TRUE(alice->DownloadFile("docs/a.txt", Local("a.txt").c_str(), &downloaded, nullptr));
        EXPECT_EQ("hello", ReadFile(Local("a.txt")));
    }

    // A published address is one over TLS too, and it serves the file.
    std::unique_ptr<IServerConnection> alice = Secure(Bundle("ca.pem"));
    CResponse login, published;
    ASSERT_TRUE(alice->Connect("127.0.0.1", service.port(), &login)) << Info(login);
    ASSERT_TRUE(alice->Publish("docs/a.txt", &published)) << Info(published);
    std::string url = Info(published);
    ASSERT_EQ(0u, url.find(service.baseUrl() + "/parcelane/public/")) << url;
    EXPECT_EQ("hello", Fetch(url + "/a.txt", Bundle("ca.pem")));
}

TEST_F(TlsService, AClientThatDoesNotTrustTheCertificateIsRefusedAndTheServiceServesOn)
{
    const std::string refused = curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION);
    struct Case
    {
        const char* what;
        std::string bundle;
    } cases[] = {
        {"a bundle of another authority", Bundle("other-ca.pem")},
        {"no bundle: the system's store, which does not hold the test authority", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<IServerConnection> alice = Secure(c.bundle);
        CResponse response;
        EXPECT_FALSE(alice->Connect("127.0.0.1", service.port(), &response));
        EXPECT_EQ(-111, response.GetResultCode());
        EXPECT_EQ(refused + ": the server's certificate is not trusted by the certificate bundle", Info(response));
    }

    // Plain HTTP on the TLS port: no answer, and no hang either.
    std::unique_ptr<IServerConnection> plain = Configured("alice", "secret");
    CResponse response;
    EXPECT_FALSE(plain->Connect("127.0.0.1", service.port(), &response));
    EXPECT_EQ(-111, response.GetResultCode());

    std::unique_ptr<IServerConnection> trusting = Secure(Bundle("ca.pem"));
    CResponse login;
    EXPECT_TRUE(trusting->Connect("127.0.0.1", service.port(), &login)) << Info(login);
}
// Each refused certificate names its reason, in the login's failure and in
// a later request's; the refusal itself holds.
TEST_F(TlsService, ARefusedCertificateNamesItsReason)
{
    const std::string refused = curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION);
    struct Case
    {
        const char* certificate; // the service's, with its key beside it
        const char* bundle;      // the client's
        const char* reason;
    } cases[] = {
        {"other-host", "ca.pem", "the server's certificate is for another host name"},
        {"expired", "ca.pem", "the server's certificate has expired"},
        {"self-signed", "ca.pem", "the server's certificate is self-signed and not trusted by the certificate bundle"},
        {"server", "other-ca.pem", "the server's certificate is not trusted by the certificate bundle"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.certificate);
        ServiceOptions options = SeededOptions();
        options.tlsCert = Bundle(c.certificate) + ".pem";
        options.tlsKey = Bundle(c.certificate) + ".key";
        ServiceProcess refusing(options);
        std::unique_ptr<IServerConnection> alice = Secure(Bundle(c.bundle));
        CResponse response;
        EXPECT_FALSE(alice->Connect("127.0.0.1", refusing.port(), &response));
        EXPECT_EQ(-111, response.GetResultCode());
        EXPECT_EQ(refused + ": " + c.reason, Info(response));

        // The certificate is for localhost and 127.0.0.1 alike: the name
        // used makes no other reason.
        CResponse byName;
        EXPECT_FALSE(alice->Connect("localhost", refusing.port(), &byName));
        EXPECT_EQ(refused + ": " + c.reason, Info(byName));
    }
}
} // namespace
