// The randomized, model-based test of the synchronisation (CSyncModel):
// a fixed handful of seeds, or those that PARC_SYNCMODEL_SEEDS names
// ("7", "3,9,12" or "1-300"), as scripts/soak-sync.sh passes them. Each
// seed runs as a user of its own, with a cache of its own. A failing seed
// prints its story; PARC_SYNCMODEL_STORIES=1 prints every seed's.
#include "SyncTest.h"

#include "CSyncModel.h"
#include "ServiceControl.h"
#include "TestRegistry.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace
{
// Seeds that CI runs, about 65 s in all, chosen for what they cover: two
// and three processes; kills mid-upload, mid-download and mid-save;
// hand-overs; both sides changing a file (kept twice); the other client
// changing the user's files and writing a name in other letter case; the
// folder's rename, move, delete and share; a cut upload, a file lost
// between its listing and its download; files moved out (cut and pasted,
// dragged; deleted, or staying where the server holds a version not seen)
// and a folder moved out (142, 203, 219, 228, 150); a refused and a 500
// upload and a cache folder that cannot be written (21252); a 500 listing
// met by a synchronisation (21254) and one met by a hand-over's upload
// (21393); a move in one process while another's pass and upload meet
// the edited file (22101); an upload a kill cut and another process takes
// over, with the other client's change of the same size just after it
// (22001); a move onto a name the cache holds in other letter case
// (23023); a file both sides changed whose server version fails to come
// down, in a folder the user then renames (23011); a locked folder's
// report that ends after the unlock, then a listing cut (23608). They
// pass: a seed that met a fault the soak still finds
// (tests/README.md, "What the soak still finds") would keep CI red; none
// of them meets seed 11146's refusal.
const unsigned kCiSeeds[] = {142, 203, 219, 228, 150, 21252, 21254, 21393, 22101, 22001, 23023, 23011, 23608};

std::vector<unsigned> ParseSeeds(const std::string& text)
{
    std::vector<unsigned> seeds;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        size_t dash = part.find('-');
        unsigned first = (unsigned)strtoul(part.c_str(), NULL, 10);
        unsigned last = dash == std::string::npos ? first : (unsigned)strtoul(part.c_str() + dash + 1, NULL, 10);
        for (unsigned seed = first; seed <= last; ++seed)
            seeds.push_back(seed);
        start = end + 1;
    }
    return seeds;
}

std::vector<unsigned> Seeds()
{
    char text[4096] = "";
    DWORD length = GetEnvironmentVariableA("PARC_SYNCMODEL_SEEDS", text, sizeof text);
    if (length > 0 && length < sizeof text)
        return ParseSeeds(text);
    return std::vector<unsigned>(std::begin(kCiSeeds), std::end(kCiSeeds));
}
} // namespace

class SyncModelTest : public SyncTest
{
};

TEST_F(SyncModelTest, EverySeedKeepsTheUsersFilesAndEndsInStep)
{
    std::vector<unsigned> seeds = Seeds();
    ASSERT_FALSE(seeds.empty());
    std::vector<unsigned> failed;
    for (unsigned seed : seeds)
    {
        DWORD start = GetTickCount();
        // The whole login, so that nothing one seed did to it reaches the next.
        m_user = MakeUser("m");
        WriteSetting("Auto Login", 1);
        WriteSetting("User Name", m_user);
        WriteSetting("Password", m_digest);
        ServiceControl::Clear();
        std::string outside = "seed" + std::to_string(seed);
        ASSERT_TRUE(m_outside.WriteFile(outside + "/.keep", ""));

        SyncModelPlace place;
        place.cacheUnix = m_install.Unix(m_user);
        place.outsideUnix = m_outside.Unix(outside);
        place.outsideWin = m_outside.Win(outside);
        place.hostTemp = m_outside.Unix(outside + "-server.tmp");
        place.pOther = Connect(m_user);
        CSyncModel model(seed, place);
        bool passed = model.Run();
        printf("syncmodel: seed %u %s in %.1f s\n", seed, passed ? "passed" : "FAILED",
               (GetTickCount() - start) / 1000.0);
        if (!passed || getenv("PARC_SYNCMODEL_STORIES"))
            printf("%s", model.Report().c_str());
        if (!passed)
            failed.push_back(seed);
        fflush(stdout);
    }
    std::string list;
    for (unsigned seed : failed)
        list += " " + std::to_string(seed);
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << seeds.size() << " seeds failed:" << list
                                << " (their stories are above)";
}
