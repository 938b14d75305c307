// Many peers that each hold a large partial record: the memory the server
// holds for all of them stays within the bound, and calls of ordinary
// size from several clients at once are all served meanwhile. These
// tests run one at a time, as each moves some 700 MB through a server.
#include <gtest/gtest.h>

#include <thread>

#include "server_harness.hpp"

using namespace harness;

namespace {

const int kPatientSec = 20;
// A client whose connection the server resets learns of it from the
// failed call, not from a signal that would end the whole test.
const bool kSigpipeIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// Resident memory of a process in bytes, 0 when it is gone.
size_t residentBytes(int pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr)
        return 0;
    char line[256];
    size_t kib = 0;
    while (fgets(line, sizeof line, f) != nullptr)
        if (sscanf(line, "VmRSS: %zu kB", &kib) == 1)
            break;
    fclose(f);
    return kib * 1024;
}

// Partial records of 12 MiB, announced as 32 MiB: within the record
// bound, so only the bound over all connections stops them.
const int kHoarders = 60;
const size_t kHoardBytes = 12u << 20;
// What the server may hold beyond the bound: its own start, the buffers
// every connection keeps, the calls it serves meanwhile and what the heap
// keeps of the records it freed (without the bound it held 722 MiB); under
// AddressSanitizer also the freed memory it keeps in quarantine (256 MiB
// by default) and its shadow of what is in use.
#if defined(__SANITIZE_ADDRESS__)
#define VELORIN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELORIN_TEST_ASAN 1
#endif
#endif
#ifdef VELORIN_TEST_ASAN
const size_t kSlack = (64u + 256u + 64u) << 20;
#else
const size_t kSlack = 128u << 20;
#endif

// The process models that serve every connection from one process through
// the main loop. Under fork per connection each connection has a process,
// and a bound, of its own; the asynchronous mode holds its connections
// with the same code as in place, but forks a watcher for every pass,
// which makes moving this much data through it slow.
std::vector<ProcessModel> oneProcessModels()
{
    std::vector<ProcessModel> models;
    for (const ProcessModel& model : processModels())
        if (std::string(model.name) == "InPlace" || std::string(model.name) == "ForkOnCall")
            models.push_back(model);
    return models;
}

// Connects peers to port, each of which then sends bytes of a record
// announced as announced bytes, all at once (a connection the server
// closes ends its sender early); false when one cannot connect.
bool hoardAtOnce(u_short port, int peers, u_int announced, size_t bytes, std::vector<int>* fds)
{
    const std::string hoard = recordMark(announced, false) + std::string(bytes, 'h');
    for (int i = 0; i < peers; ++i) {
        int fd = connectTcp(port);
        if (fd < 0)
            return false;
        fds->push_back(fd);
    }
    std::vector<std::thread> senders;
    for (int fd : *fds)
        senders.emplace_back([fd, &hoard] { (void)sendAll(fd, hoard); });
    for (auto& sender : senders)
        sender.join();
    return true;
}

class HeldMemory : public ::testing::TestWithParam<ProcessModel> { };
class LargeReplies : public ::testing::TestWithParam<ProcessModel> { };

TEST_P(HeldMemory, PartialRecordsOfManyPeersStayWithinTheBound)
{
    ServerProcess server(kBoth, GetParam().body);
    Client udp(IPPROTO_UDP, server.udpPort(), kPatientSec);
    {
        Client tcp(IPPROTO_TCP, server.tcpPort(), kPatientSec);
        ASSERT_EQ(tcp.sum({1}).total, 1);
    }
    size_t start = residentBytes(server.pid());

    std::vector<int> hoarders;
    ASSERT_TRUE(hoardAtOnce(server.tcpPort(), kHoarders, 32u << 20, kHoardBytes, &hoarders));

    size_t resident = residentBytes(server.pid());
    EXPECT_LT(resident, start + VL_MAX_HELD_BYTES + kSlack)
        << resident / (1 << 20) << " MiB resident, " << start / (1 << 20) << " MiB at the start";

    // Calls of 1 MiB from several clients at once, while the partial
    // records are still held: every one is served.
    std::vector<int> values(262144);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int>(i % 1000);
    int expected = 0;
    for (int v : values)
        expected += v;
    std::atomic<int> served{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            Client tcp(IPPROTO_TCP, server.tcpPort(), kPatientSec);
            served += tcp.sum(values).total == expected;
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(served, 4);
    long callStart = nowUs();
    EXPECT_EQ(udp.sum({2, 3}).total, 5);
    EXPECT_LT(nowUs() - callStart, 3000000L);
    EXPECT_LT(residentBytes(server.pid()), start + VL_MAX_HELD_BYTES + kSlack);
    for (int fd : hoarders)
        close(fd);
}

// The stall time of the servers below that time their peers.
const int kStallSec = 3;

// Partial records of 9 MiB, announced as 60 MiB, from 16 peers that then
// send nothing: together they take the whole bound. Honest calls of
// 19 MiB that come a while later make the idle peers give way, and every
// idle peer is dropped once the stall time is up.
TEST_P(HeldMemory, IdlePartialRecordsGiveWayToHonestCalls)
{
    ServerProcess server(kTcp, withStallTime(GetParam().body, kStallSec));
    std::vector<int> hoarders;
    ASSERT_TRUE(hoardAtOnce(server.tcpPort(), 16, 60u << 20, 9u << 20, &hoarders));
    long idleSince = nowUs();
    usleep(1500000);

    std::vector<int> values((19u << 20) / 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int>(i % 7);
    int expected = 0;
    for (int v : values)
        expected += v;
    for (int call = 0; call < 3; ++call) {
        Client tcp(IPPROTO_TCP, server.tcpPort(), kPatientSec);
        EXPECT_EQ(tcp.sum(values).total, expected) << "call " << call;
    }
    int open = 0;
    for (int fd : hoarders) {
        long left = idleSince / 1000 + (kStallSec + 5) * 1000 - nowUs() / 1000;
        open += !closedUnread(fd, static_cast<int>(std::max(left, 0L)));
        close(fd);
    }
    EXPECT_EQ(open, 0) << "idle peers still connected";
}

// Peers that ask for replies of 16 MiB and read none of them hold most of
// the bound in waiting replies; an honest reply of 38 MiB to a peer that
// reads still leaves whole.
TEST_P(HeldMemory, IdleReadersLeaveRoomForAReplyThatIsRead)
{
    ServerProcess server(kTcp, withStallTime(GetParam().body, kStallSec));
    shared()->flag = 1;
    std::vector<int> readers;
    for (u_int i = 0; i < 15; ++i) {
        int fd = connectTcp(server.tcpPort());
        ASSERT_GE(fd, 0) << i;
        ASSERT_TRUE(sendAll(fd, callRecord(kHeldBulk, 16u << 20)));
        readers.push_back(fd);
    }
    ASSERT_TRUE(eventually([] { return shared()->localCalls >= 15; }, 10000));
    usleep(1500000);

    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    const u_int length = 38u << 20;
    ASSERT_TRUE(sendAll(fd, callRecord(kHeldBulk, length)));
    std::string message;
    ASSERT_TRUE(receiveRecord(fd, &message, kPatientSec * 1000));
    BulkOut out = {0, nullptr};
    EXPECT_TRUE(decodeReply(message, xdrBulkOut, &out));
    EXPECT_EQ(out.length, length);
    xdr_free(as<xdrproc_t>(xdrBulkOut), reinterpret_cast<char*>(&out));
    close(fd);
    for (int reader : readers)
        close(reader);
}

// Reads a kHeldBulk reply of length bytes with xid from fd as it comes,
// without keeping it: whether it came whole, all its bytes zero.
bool receiveLargeBulkReply(int fd, u_int xid, u_int length, int timeoutMs)
{
    const long deadline = nowUs() + 1000L * timeoutMs;
    // xid, reply, accepted, null verifier, success, byte count
    const uint32_t header[] = {xid, 1, 0, 0, 0, 0, length};
    std::string message;
    std::vector<char> chunk(1u << 20);
    bool last = false;
    size_t body = 0;
    while (!last) {
        uint32_t mark;
        if (!receiveExactly(fd, reinterpret_cast<char*>(&mark), 4, deadline))
            return false;
        mark = ntohl(mark);
        last = (mark & 0x80000000u) != 0;
        for (size_t left = mark & 0x7fffffffu; left > 0;) {
            size_t take = std::min(left, chunk.size());
            if (!receiveExactly(fd, chunk.data(), take, deadline))
                return false;
            left -= take;
            size_t headerPart = message.size() < sizeof header
                                    ? std::min(take, sizeof header - message.size())
                                    : 0;
            message.append(chunk.data(), headerPart);
            for (size_t i = headerPart; i < take; ++i)
                if (chunk[i] != 0)
                    return false;
            body += take - headerPart;
        }
    }
    for (size_t i = 0; i < sizeof header / sizeof header[0]; ++i) {
        uint32_t word;
        std::memcpy(&word, &message[4 * i], 4);
        if (ntohl(word) != header[i])
            return false;
    }
    return body == length;
}

// A reply larger than the bound of what the server holds, to a peer that
// reads it at full speed, leaves whole in every process model, and the
// connection serves its next call.
TEST_P(LargeReplies, ReplyLargerThanTheBoundLeavesWhole)
{
    ServerProcess server(kTcp, GetParam().body);
    shared()->flag = 1;
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    const u_int length = VL_MAX_HELD_BYTES + (16u << 20);
    std::string calls = callRecord(kHeldBulk, length) + callRecord(kHeldBulk, 1000);
    std::memcpy(&calls[4], "\0\0\0\1", 4);
    ASSERT_TRUE(sendAll(fd, calls));
    EXPECT_TRUE(receiveLargeBulkReply(fd, 1, length, kPatientSec * 1000));
    EXPECT_TRUE(receiveLargeBulkReply(fd, 0x5eed, 1000, kPatientSec * 1000));
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(EveryProcessModel, LargeReplies, ::testing::ValuesIn(processModels()),
                         [](const ::testing::TestParamInfo<ProcessModel>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(OneProcessModels, HeldMemory, ::testing::ValuesIn(oneProcessModels()),
                         [](const ::testing::TestParamInfo<ProcessModel>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
