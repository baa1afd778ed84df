#include "ServiceTestSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ServiceOptions seededOptions()
{
    ServiceOptions options;
    options.accounts.push_back({"carol", "pw3", "Carol", "Cole", "carol@example.test"});
    options.extraConfig = {"file=alice:docs/a.txt:alpha", "file=alice:docs2/hidden.txt:not shared",
                           "file=alice:private.txt:mine", "file=bob:secret.txt:bob's", "share=alice:docs:bob"};
    return options;
}
}

TEST(ServiceBasics, LoginListUploadDownload)
{
    ServiceProcess service(seededOptions());
    ServiceTestSession alice(service, "alice", "secret");
    ASSERT_FALSE(alice.cookie().empty());
    EXPECT_EQ(alice.cookie().rfind("r_sessionid=", 0), 0u);

    RawHttpResponse upload = alice.put("uploadfile/alice/docs", "resource=b.txt&filesize=5", "bravo");
    EXPECT_EQ(returnCode(upload), 0) << upload.body;
    EXPECT_EQ(readFile(service.storagePath("alice", "docs/b.txt")), "bravo");

    RawHttpResponse listing = alice.get("list/alice/docs");
    EXPECT_EQ(listing.status, 200);
    EXPECT_NE(listing.body.find("<file name=\"b.txt\"><filetype>text/plain</filetype><fullname>/alice/docs/b.txt</fullname><size>5</size>"),
              std::string::npos)
        << listing.body;

    RawHttpResponse download = alice.get("downloadfile/alice/docs%2Fb.txt");
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, "bravo");
}
