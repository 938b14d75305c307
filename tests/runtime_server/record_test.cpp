// Calls and replies of any size over TCP, in every process model: records
// of many fragments from the RPC library's clients (default and large
// buffers) and from a raw client (1-byte fragments, 10^5 fragments,
// records sent back to back), and the record bound, beyond which only the
// connection that sent the record is closed.
#include <gtest/gtest.h>

#include <set>

#include "server_harness.hpp"

// rpc_control; the header needs the types of rpc.h before it.
#include <rpc/rpc_com.h>

using namespace harness;

namespace {

const int kPatientSec = 20;

std::vector<int> countingValues(size_t count)
{
    std::vector<int> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<int>(i % 1000);
    return values;
}

int totalOf(const std::vector<int>& values)
{
    int total = 0;
    for (int v : values)
        total += v;
    return total;
}

// Sends record up to split, pauses for pauseMs, then sends its rest and
// a call of kSum with {3, 4} behind it, whose reply must come right after
// the record's: the record was answered once.
void sendInTwoParts(int fd, const std::string& record, size_t split, int pauseMs)
{
    ASSERT_LT(split, record.size());
    ASSERT_TRUE(sendAll(fd, record.substr(0, split)));
    usleep(pauseMs * 1000);
    ASSERT_TRUE(sendAll(fd, record.substr(split) + inFragments(sumCallMessage({3, 4}), 12)));
}

void expectNextCallAnswered(int fd)
{
    std::string reply;
    ASSERT_TRUE(receiveRecord(fd, &reply, kPatientSec * 1000));
    EXPECT_EQ(sumOfReply(reply), 7);
}

class LargeRecords : public ::testing::TestWithParam<ProcessModel> { };

TEST_P(LargeRecords, CallsAndRepliesOfAnySizeReachTheirPeer)
{
    ServerProcess server(kBoth, GetParam().body);
    struct Case {
        const char* name;
        size_t values;
        u_int bufferBytes;
    };
    const Case cases[] = {
        {"one fragment", 16000, 0},
        {"70,000 ints", 70000, 0},
        {"1 MiB", 262144, 0},
        {"1 MiB, 256 KiB buffers", 262144, 256 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client tcp(IPPROTO_TCP, server.tcpPort(), kPatientSec, c.bufferBytes);
        std::vector<int> values = countingValues(c.values);
        EXPECT_EQ(tcp.sum(values).total, totalOf(values));
    }
    // A reply of about 1 MB.
    Client tcp(IPPROTO_TCP, server.tcpPort(), kPatientSec);
    std::string text(1000000, 'v');
    EchoIn in = {&text[0]};
    EchoOut out = {nullptr};
    ASSERT_EQ(tcp.call(kEcho, xdrEchoIn, &in, xdrEchoOut, &out), RPC_SUCCESS);
    EXPECT_EQ(out.text, text);
    xdr_free(as<xdrproc_t>(xdrEchoOut), reinterpret_cast<char*>(&out));
    Client udp(IPPROTO_UDP, server.udpPort(), kPatientSec);
    EXPECT_EQ(udp.sum({5, 6}).total, 11);
}

TEST_P(LargeRecords, RawRecordsOfManyFragmentsAreServed)
{
    ServerProcess server(kTcp, GetParam().body);
    struct Case {
        const char* name;
        size_t values;
        size_t fragment;
    };
    const Case cases[] = {
        {"1-byte fragments", 100, 1},
        {"10^5 fragments", 100000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = connectTcp(server.tcpPort());
        ASSERT_GE(fd, 0);
        std::vector<int> values = countingValues(c.values);
        ASSERT_TRUE(sendAll(fd, inFragments(sumCallMessage(values), c.fragment)));
        std::string reply;
        EXPECT_TRUE(receiveRecord(fd, &reply, kPatientSec * 1000));
        EXPECT_EQ(sumOfReply(reply), totalOf(values));
        close(fd);
    }
    // Records sent back to back in one piece: every one is answered,
    // though the socket holds nothing more after the first read. Calls
    // forked per call may answer in any order.
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    std::string records;
    for (int i = 1; i <= 3; ++i)
        records += inFragments(sumCallMessage({i, i}), 12);
    ASSERT_TRUE(sendAll(fd, records));
    std::multiset<int> totals;
    for (int i = 1; i <= 3; ++i) {
        std::string reply;
        EXPECT_TRUE(receiveRecord(fd, &reply, kPatientSec * 1000)) << i;
        totals.insert(sumOfReply(reply));
    }
    EXPECT_EQ(totals, (std::multiset<int>{2, 4, 6}));
    close(fd);
}

// One connection, record after record: its record buffer, kept from one
// call to the next, takes the fragments straight from the socket, and a
// read there may bring the end of a fragment, the next mark and what
// follows it, or the next records whole.
TEST_P(LargeRecords, RecordsOfAnyFragmentSizeFollowOneAnotherOnAConnection)
{
    ServerProcess server(kTcp, GetParam().body);
    struct Case {
        const char* name;
        size_t values;
        size_t fragment;
        int records;
    };
    const Case cases[] = {
        {"fragments of the RPC library's clients", 70000, 65532, 1},
        {"1 MiB in such fragments", 262144, 65532, 1},
        {"fragments of 64 KiB", 70000, 65536, 1},
        {"fragments just over 64 KiB", 70000, 65540, 1},
        {"short fragments", 20000, 4093, 1},
        {"short records back to back", 100, 12, 3},
        {"one-fragment records back to back", 3000, 65532, 4},
        {"large records back to back", 20000, 65532, 2},
        {"1 MiB once more", 262144, 65532, 1},
    };
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> values = countingValues(c.values);
        std::string records;
        for (int i = 0; i < c.records; ++i)
            records += inFragments(sumCallMessage(values), c.fragment);
        ASSERT_TRUE(sendAll(fd, records));
        for (int i = 0; i < c.records; ++i) {
            std::string reply;
            ASSERT_TRUE(receiveRecord(fd, &reply, kPatientSec * 1000)) << i;
            EXPECT_EQ(sumOfReply(reply), totalOf(values)) << i;
        }
    }
    close(fd);
}

// Large records of several connections, one begun before another comes
// and goes: a record that outgrows what its connection keeps for itself
// may move into the large buffer another connection has free, and takes
// the bytes it has so far with it. Every connection's values differ, so
// bytes of one record in another's change its total.
TEST_P(LargeRecords, RecordsOfConnectionsThatShareBuffersKeepTheirBytes)
{
    ServerProcess server(kTcp, GetParam().body);
    auto valuesOf = [](size_t count, int connection) {
        std::vector<int> values = countingValues(count);
        for (int& v : values)
            v = v * 7 + connection;
        return values;
    };
    auto call = [](int fd, const std::vector<int>& values) {
        std::string reply;
        ASSERT_TRUE(sendAll(fd, inFragments(sumCallMessage(values), 65532)));
        ASSERT_TRUE(receiveRecord(fd, &reply, kPatientSec * 1000));
        EXPECT_EQ(sumOfReply(reply), totalOf(values));
    };
    int first = connectTcp(server.tcpPort()), begun = connectTcp(server.tcpPort()),
        between = connectTcp(server.tcpPort());
    ASSERT_GE(first, 0);
    ASSERT_GE(begun, 0);
    ASSERT_GE(between, 0);
    const std::vector<int> large = valuesOf(262144, 1), half = valuesOf(131072, 2),
                           other = valuesOf(262144, 3);
    {
        SCOPED_TRACE("a large record leaves its buffer free");
        call(first, large);
    }
    // The first fragment, which fits what a connection keeps, then a
    // pause in which the server reads it.
    std::string begunRecord = inFragments(sumCallMessage(half), 65532);
    const size_t firstFragment = 4 + 65532;
    ASSERT_TRUE(sendAll(begun, begunRecord.substr(0, firstFragment)));
    usleep(200000);
    {
        SCOPED_TRACE("another connection takes the free buffer");
        call(between, other);
    }
    {
        SCOPED_TRACE("the record begun before moves into a free buffer");
        std::string reply;
        ASSERT_TRUE(sendAll(begun, begunRecord.substr(firstFragment)));
        ASSERT_TRUE(receiveRecord(begun, &reply, kPatientSec * 1000));
        EXPECT_EQ(sumOfReply(reply), totalOf(half));
    }
    {
        SCOPED_TRACE("each connection once more");
        call(first, valuesOf(200000, 4));
        call(begun, valuesOf(262144, 5));
        call(between, valuesOf(70000, 6));
    }
    close(first);
    close(begun);
    close(between);
}

// A large call whose record comes in two parts: the server decodes the
// call while its record arrives and waits a short time for each further
// piece. Whether the second part comes at once or after a pause far
// longer than that wait (the decoding then stops, and the call is served
// once its record is whole), the pause falling inside a fragment, after
// one or inside a mark, the peer gets exactly one reply to the call, the
// right one: the reply to the next call, sent with the second part, comes
// next. A record with bytes behind the arguments, or whose arguments
// break their bound, may be answered before its end comes; the end is
// dropped.
TEST_P(LargeRecords, CallsDecodedWhileTheyArriveAreAnsweredOnce)
{
    ServerProcess server(kTcp, GetParam().body);
    const size_t kFragment = 65532;
    // The offset in the record of byte at of the message.
    auto inRecord = [kFragment](size_t at) { return at + 4 * (at / kFragment + 1); };
    struct Case {
        const char* name;
        size_t values;
        size_t behind;  // bytes behind the arguments
        size_t split;   // where in the record the second part starts
        int pauseMs;
        bool beyondBound = false;
    };
    const size_t kLarge = 262144, kMessage = 4 * kLarge + 44;
    const Case cases[] = {
        {"no pause", kLarge, 0, 300000, 0},
        {"a pause inside a fragment", kLarge, 0, 300000, 300},
        {"a pause after a fragment", kLarge, 0, 3 * (4 + kFragment), 300},
        {"a pause inside a mark", kLarge, 0, 3 * (4 + kFragment) + 2, 300},
        {"a pause before the last word", kLarge, 0, inRecord(kMessage - 4), 300},
        {"a pause before the bytes behind the arguments", kLarge, 200000,
         inRecord(kMessage + 100), 300},
        {"a pause inside the bytes behind the arguments", kLarge, 200000,
         inRecord(kMessage + 100000), 300},
        // The count announces one value beyond the bound: the decoding
        // fails at once, the client learns so, and the rest is dropped.
        {"a count beyond the bound", kLarge, 0, 300000, 300, true},
    };
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> values = countingValues(c.values);
        std::string message = sumCallMessage(values);
        ASSERT_EQ(message.size(), kMessage);
        if (c.beyondBound) {
            uint32_t count = htonl(kMaxValues + 1);
            std::memcpy(&message[kMessage - 4 * kLarge - 4], &count, 4);
        }
        message += std::string(c.behind, 'x');
        ASSERT_NO_FATAL_FAILURE(
            sendInTwoParts(fd, inFragments(message, kFragment), c.split, c.pauseMs));
        std::string reply;
        ASSERT_TRUE(receiveRecord(fd, &reply, kPatientSec * 1000));
        EXPECT_EQ(sumOfReply(reply), c.beyondBound ? -1 : totalOf(values));
        ASSERT_NO_FATAL_FAILURE(expectNextCallAnswered(fd));
    }
    close(fd);
}

// The bytes of a large string are read from the socket straight into the
// decoded argument. Whether the fragments are those of the RPC library's
// clients, short (the bytes behind a fragment's end then take the read
// buffer) or longer than one read, and whether the peer pauses among
// those bytes for longer than the decoding waits (the bytes read so far
// are then copied back into the record, which is served once whole), the
// string comes back as it was sent, in exactly one reply.
TEST_P(LargeRecords, BytesReadStraightIntoTheArgumentsComeBackWhole)
{
    ServerProcess server(kTcp, GetParam().body);
    struct Case {
        const char* name;
        size_t fragment;
        size_t split;  // where in the record the second part starts
        int pauseMs;
    };
    const Case cases[] = {
        {"fragments of the RPC library, no pause", 65532, 500000, 0},
        {"fragments of the RPC library, a pause", 65532, 500000, 300},
        {"a pause just behind the first fragment", 65532, 65536 + 2, 300},
        {"a pause near the end", 65532, 990000, 300},
        {"short fragments, a pause", 1000, 300001, 300},
        {"long fragments, a pause", 70001, 300001, 300},
        {"fragments of 4093 bytes, no pause", 4093, 700000, 0},
    };
    std::string text(1000003, ' ');
    for (size_t k = 0; k < text.size(); ++k)
        text[k] = static_cast<char>('a' + (k * 7) % 26);
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    u_int xid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(sendInTwoParts(
            fd, inFragments(echoCallMessage(++xid, text), c.fragment), c.split, c.pauseMs));
        std::string reply;
        ASSERT_TRUE(receiveRecord(fd, &reply, kPatientSec * 1000));
        EchoOut out = {nullptr};
        u_int replyXid = 0;
        ASSERT_TRUE(decodeReply(reply, xdrEchoOut, &out, &replyXid));
        EXPECT_EQ(replyXid, xid);
        EXPECT_TRUE(out.text != nullptr && out.text == text);
        xdr_free(as<xdrproc_t>(xdrEchoOut), reinterpret_cast<char*>(&out));
        ASSERT_NO_FATAL_FAILURE(expectNextCallAnswered(fd));
    }
    close(fd);
}

// A peer that sends the larger part of a large call and stops holds up
// the calls of others no more than briefly, however often it is met; its
// call is answered once it goes on.
TEST_P(LargeRecords, HalfACallHoldsUpOtherPeersBriefly)
{
    ServerProcess server(kTcp, GetParam().body);
    std::vector<int> values = countingValues(262144);
    std::string record = inFragments(sumCallMessage(values), 65532);
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, record.substr(0, 700000)));
    Client other(IPPROTO_TCP, server.tcpPort(), kPatientSec);
    for (int i = 0; i < 20; ++i) {
        long start = nowUs();
        EXPECT_EQ(other.sum({i, 1}).total, i + 1);
        EXPECT_LT(nowUs() - start, 1000000L) << i;
    }
    ASSERT_TRUE(sendAll(fd, record.substr(700000)));
    std::string reply;
    ASSERT_TRUE(receiveRecord(fd, &reply, kPatientSec * 1000));
    EXPECT_EQ(sumOfReply(reply), totalOf(values));
    close(fd);
}

// A bound the program sets itself, before its loop runs.
const int kBound = 256 * 1024;

TEST_P(LargeRecords, RecordBeyondTheBoundClosesOnlyItsConnection)
{
    ServerProcess::Body model = GetParam().body;
    ServerProcess server(kBoth, [model](Transports& tr) {
        int bound = kBound;
        rpc_control(RPC_SVC_CONNMAXREC_SET, &bound);
        model(tr);
    });
    Client resident(IPPROTO_TCP, server.tcpPort(), kPatientSec);
    ASSERT_EQ(resident.sum({1}).total, 1);

    // Just within the bound, then just beyond it: 16 bytes of call header
    // and credentials lie between the two.
    std::vector<int> within = countingValues((kBound - 80) / 4);
    std::string message = sumCallMessage(within);
    ASSERT_LE(message.size(), static_cast<size_t>(kBound));
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, inFragments(message, 65536)));
    std::string reply;
    EXPECT_TRUE(receiveRecord(fd, &reply, kPatientSec * 1000));
    EXPECT_EQ(sumOfReply(reply), totalOf(within));
    close(fd);

    std::vector<int> beyond = countingValues(kBound / 4);
    fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    (void)sendAll(fd, inFragments(sumCallMessage(beyond), 65536));
    EXPECT_TRUE(closedByPeer(fd, 5000));
    close(fd);

    EXPECT_EQ(resident.sum({2, 3}).total, 5);
    Client udp(IPPROTO_UDP, server.udpPort(), kPatientSec);
    EXPECT_EQ(udp.sum({4}).total, 4);
    Client fresh(IPPROTO_TCP, server.tcpPort(), kPatientSec);
    EXPECT_EQ(fresh.sum({6}).total, 6);
}

INSTANTIATE_TEST_SUITE_P(EveryProcessModel, LargeRecords, ::testing::ValuesIn(processModels()),
                         [](const ::testing::TestParamInfo<ProcessModel>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
