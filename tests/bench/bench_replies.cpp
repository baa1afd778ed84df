// How the time to read a listing grows with its size: 1, 10 and 50 MiB,
// as one item with a long name, as many ordinary items and as many items
// with as many attributes as a reply may give one element, through the
// listing reader (the scan before the parser, the parse, the records) and
// through the scan alone. Time per byte should stay flat from size to size.
// The hostile case: one element with thousands of attributes, whose parse
// would grow with their square, is refused by the scan in linear time.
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

std::string Attributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return text;
}

// Items with the name and as many more attributes as the scan lets one
// element have.
std::string ItemsAtTheAttributeBound(size_t bytes)
{
    const std::string item = "<file name=\"n.txt\"" + Attributes(XmlReplyScan::kMaxAttributes - 1) + "/>";
    std::string reply = "<directories>";
    reply.reserve(bytes + item.size() + 32);
    while (reply.size() < bytes)
        reply += item;
    return reply + "</directories>";
}

std::string Reply(const benchmark::State& state)
{
    size_t bytes = static_cast<size_t>(state.range(0)) << 20;
    switch (state.range(1))
    {
    case 0:
        return LongName(bytes);
    case 1:
        return ManyItems(bytes);
    default:
        return ItemsAtTheAttributeBound(bytes);
    }
}

void Label(benchmark::State& state, const std::string& reply)
{
    static const char* const kShapes[] = {"one long name", "many items", "many items at the attribute bound"};
    state.SetLabel(kShapes[state.range(1)]);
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

// One element with range(0) attributes: refused unread.
void HostileAttributes(benchmark::State& state)
{
    std::string reply =
        "<directories><file name=\"a\"" + Attributes(static_cast<int>(state.range(0))) + "/></directories>";
    CServerConnection connection;
    for (auto _ : state)
    {
        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse response;
        connection.ParseListing(reply, "/u", &nodes, &count, response);
        if (response.GetResultCode() != PL_GENERAL_FAILURE)
            state.SkipWithError("the reply was not refused");
        delete[] nodes;
    }
    state.SetLabel(std::to_string(state.range(0)) + " attributes, " + std::to_string(reply.size() >> 10) + " KiB");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int shape : {0, 1, 2})
        for (int mib : {1, 10, 50})
            b->Args({mib, shape});
    b->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

} // namespace

BENCHMARK(ListingReader)->Apply(Sizes);
BENCHMARK(ScanAlone)->Apply(Sizes);
BENCHMARK(HostileAttributes)->Arg(40000)->Arg(120000)->Arg(400000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK_MAIN();
