// How the time to read a listing grows with its size: 1, 10 and 50 MiB,
// as one item with a long name and as many ordinary items, through the
// listing reader (the scan before the parser, the parse, the records) and
// through the scan alone. Time per byte should stay flat from size to size.
#include <benchmark/benchmark.h>

#include <string>

#include "CServerConnection.h"
#include "XmlReplyScan.h"

namespace
{

std::string LongName(size_t bytes)
{
    // Letters with a reference and a two-byte character now and then, as a
    // name written by a service that escapes some characters.
    std::string name;
    name.reserve(bytes + 16);
    while (name.size() < bytes)
        name += "abcdefghijklmnopqrstuvwxyz&#233;\xC3\xA9_";
    return "<directories><file name=\"" + name + "\"><fullname>/u/n</fullname></file></directories>";
}

std::string ManyItems(size_t bytes)
{
    const std::string item = "<file name=\"Caf&#233; n\xC3\xA9.txt\"><filetype>text/plain</filetype>"
                             "<fullname>/u/Caf&#233; n\xC3\xA9.txt</fullname><size>12</size>"
                             "<modified>2024-01-01 00:00:00 0000</modified><accesstype>1</accesstype>"
                             "<publicurl></publicurl><live>false</live></file>";
    std::string reply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><directories>";
    reply.reserve(bytes + item.size() + 32);
    while (reply.size() < bytes)
        reply += item;
    return reply + "</directories>";
}

std::string Reply(const benchmark::State& state)
{
    size_t bytes = static_cast<size_t>(state.range(0)) << 20;
    return state.range(1) == 0 ? LongName(bytes) : ManyItems(bytes);
}

void Label(benchmark::State& state, const std::string& reply)
{
    state.SetLabel(state.range(1) == 0 ? "one long name" : "many items");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}

void ListingReader(benchmark::State& state)
{
    std::string reply = Reply(state);
    CServerConnection connection;
    for (auto _ : state)
    {
        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse response;
        connection.ParseListing(reply, "/u", &nodes, &count, response);
        if (response.GetResultCode() != PL_SUCCESS)
            state.SkipWithError("the listing did not read");
        delete[] nodes;
    }
    Label(state, reply);
}

void ScanAlone(benchmark::State& state)
{
    std::string reply = Reply(state);
    std::string text;
    for (auto _ : state)
    {
        if (!XmlReplyScan::Prepare(reply, text))
            state.SkipWithError("the scan refused the reply");
        benchmark::DoNotOptimize(text.data());
    }
    Label(state, reply);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int shape : {0, 1})
        for (int mib : {1, 10, 50})
            b->Args({mib, shape});
    b->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

} // namespace

BENCHMARK(ListingReader)->Apply(Sizes);
BENCHMARK(ScanAlone)->Apply(Sizes);

BENCHMARK_MAIN();
