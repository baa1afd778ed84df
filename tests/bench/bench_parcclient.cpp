// Throughput of ParcClient against the curl command line, on the same local
// service in the same run: a 256 MiB upload and download, and 1,000
// sequential small requests. Prints ParcClient/curl throughput ratios and
// how many connections the small requests opened.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "CServerConnection.h"
#include "ServiceProcess.h"

// The process environment, handed to posix_spawnp so curl runs with the same variables as the
// benchmark.
extern char** environ;

namespace
{

// 256 << 20 = 268,435,456 bytes, which WriteTestFile writes as 256 blocks of 1 MiB and Report
// prints as 256 MiB.
const long long kFileSize = 256LL << 20;
const int kSmallRequests = 1000;
const int kRounds = 5; // best of five: the loopback is noisy
const char kApiKey[] = "bench-api-key";

using Clock = std::chrono::steady_clock;

// Times one call of run and folds its result into ok; run is called even when ok is already false,
// so every round is timed and a later success never clears an earlier failure.
double Seconds(const std::function<bool()>& run, bool& ok)
{
    auto start = Clock::now();
    ok = run() && ok;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs both sides in turns, so that both meet the same machine state, and
// keeps the best time of each.
void Compare(const std::function<bool()>& parc, const std::function<bool()>& curl, double& parcBest, double& curlBest,
             bool& ok)
{
    // A huge starting value, so the first round's time always wins std::min.
    parcBest = curlBest = 1e30;
    for (int round = 0; round < kRounds; ++round)
    {
        // The two sides alternate within each round rather than running all their rounds back to
        // back.
        parcBest = std::min(parcBest, Seconds(parc, ok));
        curlBest = std::min(curlBest, Seconds(curl, ok));
    }
}

bool Curl(const std::vector<std::string>& arguments)
{
    // --fail turns HTTP error statuses into a non-zero exit, --show-error keeps error text despite
    // --silent, and --noproxy "*" sends every request straight to the local service.
    std::vector<std::string> args = {"curl", "--silent", "--show-error", "--fail", "--noproxy", "*"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // posix_spawnp wants mutable char pointers; they point into args, which lives until the child
    // has been waited for.
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    // The argument vector must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp looks curl up on PATH and reports failure as a non-zero error number.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
    {
        std::fprintf(stderr, "bench: cannot start curl\n");
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit with status 0 counts; a failed request or a curl killed by a signal
    // yields false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteTestFile(const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    std::vector<unsigned char> block(1 << 20);
    // Pseudo-random bytes from shift-and-xor steps on a fixed seed, so every run writes the same
    // content and no two blocks repeat each other.
    unsigned value = 2463534242u;
    // written grows by 1 MiB per pass until it reaches kFileSize, after 256 passes.
    for (long long written = 0; written < kFileSize; written += block.size())
    {
        for (unsigned char& byte : block)
        {
            value ^= value << 13;
            value ^= value >> 17;
            value ^= value << 5;
            byte = static_cast<unsigned char>(value);
        }
        if (std::fwrite(block.data(), 1, block.size(), out) != block.size())
        {
            std::fclose(out);
            return false;
        }
    }
    // fclose flushes buffered data, so its result is part of the success.
    return std::fclose(out) == 0;
}

long long SizeOf(const std::string& path)
{
    struct stat status;
    // -1 for a missing file, a value that never equals kFileSize, so the size checks in main fail.
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

void Report(const char* what, double parcSeconds, double curlSeconds, double amount, const char* unit)
{
    // Throughput is amount over seconds; ratio is curl time over ParcClient time, so above 1
    // ParcClient is faster: 256 MiB in 0.5 s and 0.6 s prints 512.0, 426.7 and 1.20.
    std::printf("%-22s ParcClient %9.1f %s   curl %9.1f %s   ratio %.2f\n", what, amount / parcSeconds, unit,
                amount / curlSeconds, unit, curlSeconds / parcSeconds);
}

bool Failed(const char* what, const CResponse& response)
{
    std::fprintf(stderr, "bench: %s failed: %d %s %s\n", what, response.GetResultCode(),
                 response.GetResponseMessage() ? response.GetResponseMessage() : "",
                 response.GetResponseInformation() ? response.GetResponseInformation() : "");
    // Always false, so callers can write cond || Failed(...) inside the timed lambdas.
    return false;
}

} // namespace

int main()
{
    ServiceOptions options;
    options.apiKey = kApiKey;
    options.accounts = {{"bench", "bench-password", "Bench", "Mark", "bench@example.test"}};
    // A file entry is user:path:content; the data folder is where both clients upload.
    options.extraConfig = {"folder=bench:data", "file=bench:data/small.txt:small"};
    ServiceProcess service(options);

    // mkdtemp replaces the X's in place, so the pattern must be a writable array.
    char scratchPattern[] = "/tmp/parcclient-bench-XXXXXX";
    if (mkdtemp(scratchPattern) == nullptr)
        return 1;
    const std::string scratch = scratchPattern;
    const std::string source = scratch + "/source.bin";
    if (!WriteTestFile(source))
    {
        std::fprintf(stderr, "bench: cannot write %s\n", source.c_str());
        return 1;
    }

    CServerConnection connection;
    // 32 hex digits and the terminator.
    char digest[33];
    // Both clients log in with this digest: ParcClient as its password, curl in the
    // userauthentication header with password_encrypted=true.
    connection.HashPassword("bench-password", digest);
    connection.SetUserName("bench");
    connection.SetPassword(digest);
    connection.SetApiKey(kApiKey);
    connection.SetApiPartner("parcelane");
    connection.SetServiceRoot("parcelane");
    CResponse login;
    if (!connection.Connect(service.host().c_str(), service.port(), &login))
        return Failed("login", login), 1;

    // curl logs in on its own and keeps the session cookie in a jar.
    const std::string base = service.baseUrl() + "/parcelane";
    const std::string key = std::string("apikey=") + kApiKey;
    const std::string jar = scratch + "/cookies";
    // -c saves the session cookie into the jar that every later curl run reads back with -b.
    if (!Curl({"-o", "/dev/null", "-c", jar, "-H", std::string("apiauthentication:") + kApiKey + ":parcelane", "-H",
               std::string("userauthentication:bench:") + digest, "--data", key + "&password_encrypted=true",
               base + "/partnerauthentication"}))
    {
        std::fprintf(stderr, "bench: curl login failed\n");
        return 1;
    }

    bool ok = true;
    std::printf("ParcClient against the curl command line on the local service (best of %d rounds)\n", kRounds);

    // Upload.
    double parcUpload, curlUpload;
    Compare(
        [&] {
            CResponse response;
            return connection.UploadFile(source.c_str(), "data/parc.bin", 0, &response, nullptr) ||
                   Failed("upload", response);
        },
        [&] {
            // -T sends the file as the request body; the resource name curl.bin keeps curl's copy
            // apart from data/parc.bin, and each round overwrites the same stored file.
            return Curl({"-o", "/dev/null", "-b", jar, "-T", source,
                         base + "/authz/uploadfile/bench/data?resource=curl.bin&" + key +
                             "&filesize=" + std::to_string(kFileSize)});
        },
        parcUpload, curlUpload, ok);
    // Checked once after all rounds: both stored files must hold exactly kFileSize bytes.
    ok = ok && SizeOf(service.storagePath("bench", "data/parc.bin")) == kFileSize &&
         SizeOf(service.storagePath("bench", "data/curl.bin")) == kFileSize;

    // Download.
    const std::string parcCopy = scratch + "/parc-copy.bin", curlCopy = scratch + "/curl-copy.bin";
    double parcDownload, curlDownload;
    Compare(
        [&] {
            CResponse response;
            return connection.DownloadFile("data/parc.bin", parcCopy.c_str(), &response, nullptr) ||
                   Failed("download", response);
        },
        [&] {
            // %2F keeps data/parc.bin one path segment; curl downloads the file ParcClient
            // uploaded, so both read the same bytes.
            return Curl({"-o", curlCopy, "-b", jar, base + "/authz/downloadfile/bench/data%2Fparc.bin?" + key});
        },
        parcDownload, curlDownload, ok);
    ok = ok && SizeOf(parcCopy) == kFileSize && SizeOf(curlCopy) == kFileSize;

    // Small requests: ParcClient sequentially on one connection object; curl
    // with all URLs in one run, so that it too keeps its connection.
    const std::string urls = scratch + "/urls.txt";
    // The -K config pairs each url line with an output line, 1,000 pairs; if the file cannot be
    // opened, curl's run fails and so does ok.
    if (FILE* list = std::fopen(urls.c_str(), "w"))
    {
        for (int i = 0; i < kSmallRequests; ++i)
            std::fprintf(list, "url = \"%s/authz/list/bench/data?%s\"\noutput = \"/dev/null\"\n", base.c_str(),
                         key.c_str());
        std::fclose(list);
    }
    long long serviceBefore = 0, serviceAfter = 0;
    long curlBefore = 0, curlAfter = 0;
    double parcSmall, curlSmall;
    Compare(
        [&] {
            // Taken inside each ParcClient round, so after Compare these counts describe the last
            // round only.
            serviceBefore = service.connections();
            // The connect count of the connection's own transport, set beside the service's count
            // for the report.
            curlBefore = connection.Transport().GetConnectCount();
            for (int i = 0; i < kSmallRequests; ++i)
            {
                CResourceNode* nodes = nullptr;
                int count = 0;
                CResponse response;
                bool listed = connection.ListFolder("data", &nodes, &count, &response);
                // Freed before the result is checked, so a failing listing leaks nothing; deleting
                // a null pointer does nothing.
                delete[] nodes;
                if (!listed)
                    return Failed("listing", response);
            }
            curlAfter = connection.Transport().GetConnectCount();
            serviceAfter = service.connections();
            return true;
        },
        [&] {
            // One curl process for all 1,000 URLs.
            return Curl({"-b", jar, "-K", urls});
        },
        parcSmall, curlSmall, ok);

    Report("upload 256 MiB", parcUpload, curlUpload, 256.0, "MiB/s");
    Report("download 256 MiB", parcDownload, curlDownload, 256.0, "MiB/s");
    // The amount is the request count, so the throughput prints as requests per second.
    Report("1000 small requests", parcSmall, curlSmall, kSmallRequests, "req/s");
    // The service counts the control connection of each count query too.
    long long opened = serviceAfter - serviceBefore - 1;
    std::printf("connections opened by the last %d ParcClient requests: %lld at the service, "
                "%ld reported by libcurl\n",
                kSmallRequests, opened, curlAfter - curlBefore);
    // Passes when neither count rose by more than one over the last 1,000 ParcClient requests.
    bool reused = opened <= 1 && curlAfter - curlBefore <= 1;
    std::printf("one connection reused for the small requests: %s\n", reused ? "yes" : "NO");
    // The smallest of the three curl/ParcClient time ratios: ParcClient at 2.0 s against curl at
    // 1.8 s gives 0.90, just meeting the target.
    double worst = std::min(curlUpload / parcUpload, std::min(curlDownload / parcDownload, curlSmall / parcSmall));
    std::printf("lowest ratio %.2f (target 0.90): %s\n", worst, worst >= 0.9 ? "met" : "NOT met");

    std::error_code ignored;
    // Removal errors are ignored; the exit code depends only on ok and reused.
    std::filesystem::remove_all(scratch, ignored);
    if (!ok)
        std::fprintf(stderr, "bench: a transfer failed or produced the wrong size\n");
    return ok && reused ? 0 : 1;
}
