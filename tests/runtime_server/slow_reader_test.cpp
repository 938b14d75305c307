// Peers that would take the server for themselves on the writing side: a
// connection that asks for large replies and never reads them, and calls
// pipelined on one connection whose replies must not mix, in every
// process model.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>

#include <map>
#include <thread>

#include "server_harness.hpp"

using namespace harness;

namespace {

const int kPatientSec = 20;
// The stall time the servers below run with, set as a user would.
const int kStallSec = 3;
// The size of each large reply: a few times the socket buffers of a
// loopback connection once a peer stops reading them all.
const u_int kReplyBytes = 1600000;

// The model's body, with the stall time of waiting replies shortened.
ServerProcess::Body withShortStall(const ProcessModel& model)
{
    return withStallTime(model.body, kStallSec);
}

// A record of a kHeldBulk call asking for bytes, with its own xid.
std::string bulkCallRecord(u_int xid, u_int bytes)
{
    std::string record = callRecord(kHeldBulk, bytes);
    uint32_t wire = htonl(xid);
    std::memcpy(&record[4], &wire, 4);
    return record;
}

// The xid of a reply message and, for a successful kHeldBulk reply that
// fills the whole message, its bytes; false when it is not one.
bool decodeBulkReply(std::string& message, u_int* xid, std::string* bytes)
{
    BulkOut out = {0, nullptr};
    size_t used = 0;
    bool ok = decodeReply(message, xdrBulkOut, &out, xid, &used) && used == message.size();
    if (ok)
        bytes->assign(out.bytes, out.length);
    xdr_free(as<xdrproc_t>(xdrBulkOut), reinterpret_cast<char*>(&out));
    return ok;
}

// Whether a reply message is a system error; its xid in *xid.
bool isSystemError(const std::string& message, u_int* xid)
{
    uint32_t words[6];
    if (message.size() != sizeof words)
        return false;
    std::memcpy(words, message.data(), sizeof words);
    *xid = ntohl(words[0]);
    return ntohl(words[1]) == REPLY && ntohl(words[2]) == MSG_ACCEPTED &&
           ntohl(words[5]) == SYSTEM_ERR;
}

// What the replies to pipelined calls must be: the bytes each call asks
// for, or, from a server that cannot run the calls, system errors.
enum Expected { kBytesAsked, kSystemErrors };

// Pipelines four bulk calls on a new connection to server, which reply at
// once: their replies must come whole and in the order of the calls.
void expectPipelinedRepliesWholeAndInOrder(const ServerProcess& server, Expected expected)
{
    shared()->flag = 1;
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    // Each call asks for a length of its own, so that a reply shows the
    // call it answers besides its xid.
    std::map<u_int, u_int> lengthOf;
    std::string calls;
    for (u_int xid = 101; xid <= 104; ++xid) {
        lengthOf[xid] = kReplyBytes + 4 * (xid - 100);
        calls += bulkCallRecord(xid, lengthOf[xid]);
    }
    ASSERT_TRUE(sendAll(fd, calls));
    std::vector<u_int> order;
    for (int i = 0; i < 4; ++i) {
        std::string message, bytes;
        u_int xid = 0;
        ASSERT_TRUE(receiveRecord(fd, &message, kPatientSec * 1000)) << "reply " << i;
        if (expected == kSystemErrors) {
            ASSERT_TRUE(isSystemError(message, &xid)) << "reply " << i;
        } else {
            ASSERT_TRUE(decodeBulkReply(message, &xid, &bytes)) << "reply " << i << " is broken";
            ASSERT_EQ(lengthOf.count(xid), 1u) << "xid " << xid;
            EXPECT_EQ(bytes, std::string(lengthOf[xid], '\0')) << "xid " << xid;
        }
        order.push_back(xid);
    }
    EXPECT_EQ(order, (std::vector<u_int>{101, 102, 103, 104}));
    close(fd);
}

// Milliseconds a call takes; total receives its result (-1 after a
// failure).
long msOfCall(Client& client, int* total, std::vector<int> values)
{
    long start = nowUs();
    *total = client.sum(std::move(values)).total;
    return (nowUs() - start) / 1000;
}

// Heap bytes the server process has in use, as its kMemory call says.
u_int heapInUse(Client& client)
{
    MemoryOut out = {0};
    if (client.call(kMemory, xdrVoid(), nullptr, xdrMemoryOut, &out) != RPC_SUCCESS)
        return ~0u;
    return out.bytes;
}

// Reads fd at about bytesPerSec for ms milliseconds onto got; false when
// the connection ends meanwhile.
bool readSlowly(int fd, size_t bytesPerSec, int ms, std::string* got)
{
    const long start = nowUs();
    const size_t before = got->size();
    char buffer[65536];
    for (long now = start; now - start < ms * 1000L; now = nowUs()) {
        size_t due = static_cast<size_t>((now - start) / 1000) * bytesPerSec / 1000;
        while (got->size() - before < due) {
            size_t want = std::min(sizeof buffer, due - (got->size() - before));
            ssize_t n = recv(fd, buffer, want, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return false;
            if (n < 0)
                break;
            got->append(buffer, static_cast<size_t>(n));
        }
        usleep(20000);
    }
    return true;
}

// The next record of a stream whose first bytes buffered holds from *at
// on, and fd the rest: its message, its fragments joined, and the lengths
// of its fragments; false when none came within timeoutMs or the
// connection ended first.
bool nextRecord(int fd, const std::string& buffered, size_t* at, std::string* message,
                std::vector<u_int>* fragments, int timeoutMs = kPatientSec * 1000)
{
    const long deadline = nowUs() + 1000L * timeoutMs;
    auto take = [&](size_t length, std::string* to) {
        size_t from = std::min(length, buffered.size() - *at);
        to->append(buffered, *at, from);
        *at += from;
        size_t start = to->size();
        to->resize(start + length - from);
        return receiveExactly(fd, &(*to)[start], length - from, deadline);
    };
    message->clear();
    fragments->clear();
    for (;;) {
        std::string markBytes;
        uint32_t mark;
        if (!take(4, &markBytes))
            return false;
        std::memcpy(&mark, markBytes.data(), 4);
        mark = ntohl(mark);
        fragments->push_back(mark & 0x7fffffffu);
        if (!take(mark & 0x7fffffffu, message))
            return false;
        if (mark & 0x80000000u)
            return true;
    }
}

// The first whole record of a stream of which buffered holds the start
// and fd the rest, its fragments joined.
bool recordAfter(int fd, const std::string& buffered, std::string* message, int timeoutMs)
{
    size_t at = 0;
    std::vector<u_int> fragments;
    return nextRecord(fd, buffered, &at, message, &fragments, timeoutMs);
}

class SlowReaders : public ::testing::TestWithParam<ProcessModel> { };

// A peer sends calls, each asking for a reply of replyBytes, and never
// reads: the server goes on serving every other client, and closes that
// peer's connection after the stall time, with all it held.
void peerThatNeverReads(const ProcessModel& model, u_int calls, u_int replyBytes)
{
    ServerProcess server(kBoth, withShortStall(model));
    shared()->flag = 1;  // bulk calls reply at once
    Client tcp(IPPROTO_TCP, server.tcpPort(), kPatientSec);
    Client udp(IPPROTO_UDP, server.udpPort(), kPatientSec);
    int total = 0;
    // Two calls: under fork per call the parent may note the child of the
    // first only after the reply has come; the second is served only after
    // that.
    ASSERT_LT(msOfCall(tcp, &total, {1}), 5000);
    ASSERT_LT(msOfCall(tcp, &total, {1}), 5000);
    int sockets = openSockets(server.pid());
    size_t children = std::max(liveChildrenOf(server.pid()).size(), model.standingChildren);
    u_int heap = heapInUse(tcp);

    int stuck = connectTcp(server.tcpPort());
    ASSERT_GE(stuck, 0);
    std::string records;
    for (u_int i = 0; i < calls; ++i)
        records += bulkCallRecord(i + 1, replyBytes);
    long sent = nowUs();
    ASSERT_TRUE(sendAll(stuck, records));
    ASSERT_TRUE(eventually([] { return shared()->localCalls >= 3; }));
    usleep(300000);  // the replies have filled what the sockets hold

    for (int round = 0; round < 3; ++round) {
        EXPECT_LT(msOfCall(tcp, &total, {round, 2}), 3000);
        EXPECT_EQ(total, round + 2);
        EXPECT_LT(msOfCall(udp, &total, {round, 3}), 3000);
        EXPECT_EQ(total, round + 3);
        Client fresh(IPPROTO_TCP, server.tcpPort(), kPatientSec);
        EXPECT_LT(msOfCall(fresh, &total, {round, 4}), 3000);
        EXPECT_EQ(total, round + 4);
    }
    // The peer has taken nothing since its calls went out: its connection
    // ends after the stall time, not before.
    EXPECT_TRUE(closedUnread(stuck, (kStallSec + 10) * 1000));
    long closedMs = (nowUs() - sent) / 1000;
    EXPECT_GE(closedMs, kStallSec * 1000 - 500);
    close(stuck);
    EXPECT_TRUE(eventually([&] { return openSockets(server.pid()) <= sockets; }))
        << openSockets(server.pid()) << " sockets, " << sockets << " before";
    EXPECT_TRUE(eventually([&] { return liveChildrenOf(server.pid()).size() <= children; }))
        << liveChildrenOf(server.pid()).size() << " children, " << children << " before";
    // The waiting reply's memory went with the connection.
    EXPECT_LT(heapInUse(tcp), heap + 512 * 1024);
    EXPECT_LT(msOfCall(tcp, &total, {5}), 3000);
    EXPECT_EQ(total, 5);
}

TEST_P(SlowReaders, PeerThatNeverReadsHoldsUpOnlyItselfAndIsClosed)
{
    peerThatNeverReads(GetParam(), 40, kReplyBytes);
}

// A reply longer than what a connection keeps waiting is finished by a
// child of its own: that child too gives up after the stall time.
TEST_P(SlowReaders, PeerThatNeverReadsAReplyLongerThanTheWindowIsClosed)
{
    peerThatNeverReads(GetParam(), 2, 24u << 20);
}

// A peer that reads its reply slowly but steadily takes far less than the
// socket buffers hold within the stall time: the server sees it take
// bytes only as the socket's queue shrinks, and keeps the connection.
TEST_P(SlowReaders, PeerThatReadsSlowlyKeepsItsReply)
{
    ServerProcess server(kTcp, withShortStall(GetParam()));
    shared()->flag = 1;
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    const u_int length = 8u << 20;
    ASSERT_TRUE(sendAll(fd, bulkCallRecord(7, length)));
    std::string start;
    EXPECT_TRUE(readSlowly(fd, 128 * 1024, (kStallSec + 1) * 1000, &start))
        << "reset after " << start.size() << " bytes";
    std::string message, bytes;
    u_int xid = 0;
    ASSERT_TRUE(recordAfter(fd, start, &message, kPatientSec * 1000));
    ASSERT_TRUE(decodeBulkReply(message, &xid, &bytes));
    EXPECT_EQ(xid, 7u);
    EXPECT_EQ(bytes, std::string(length, '\0'));
    close(fd);
}

// A peer that sends part of a call and stops is dropped after the stall
// time, as one that stops taking its reply; one whose record goes on
// growing, however slowly, is not.
TEST_P(SlowReaders, PartialRecordThatStopsGrowingIsDropped)
{
    ServerProcess server(kTcp, withShortStall(GetParam()));
    std::string call = inFragments(sumCallMessage({1, 2, 3}), 8);
    int stopped = connectTcp(server.tcpPort());
    int trickling = connectTcp(server.tcpPort());
    ASSERT_GE(stopped, 0);
    ASSERT_GE(trickling, 0);
    long sent = nowUs();
    ASSERT_TRUE(sendAll(stopped, call.substr(0, call.size() / 2)));
    // A byte every 300 ms: the whole call takes longer than the test.
    size_t at = 0;
    while (nowUs() - sent < (kStallSec + 1) * 1000000L) {
        ASSERT_TRUE(sendAll(trickling, call.substr(at++, 1)));
        usleep(300000);
    }
    EXPECT_TRUE(closedUnread(stopped, 5000));
    EXPECT_GE((nowUs() - sent) / 1000, kStallSec * 1000 - 500);
    EXPECT_FALSE(closedUnread(trickling, 0));
    ASSERT_TRUE(sendAll(trickling, call.substr(at)));
    std::string reply;
    ASSERT_TRUE(receiveRecord(trickling, &reply, kPatientSec * 1000));
    EXPECT_EQ(sumOfReply(reply), 6);
    close(stopped);
    close(trickling);
}

TEST_P(SlowReaders, RepliesOfPipelinedCallsLeaveWholeAndInOrder)
{
    ServerProcess server(kTcp, withShortStall(GetParam()));
    expectPipelinedRepliesWholeAndInOrder(server, kBytesAsked);
}

// A record of a kEcho call of text, with its own xid.
std::string echoCallRecord(u_int xid, const std::string& text)
{
    return inFragments(echoCallMessage(xid, text), 65532);
}

// Replies wait in the server while their peer reads slowly, each long
// enough that the fragments encoded after the socket filled queue behind
// the ones waiting, and a pipelined call's reply follows one that waited.
// Every byte must come where it was encoded, in fragments of 64 KiB as
// the RPC library's record stream writes them.
TEST_P(SlowReaders, RepliesThatWaitKeepEveryByteInPlace)
{
    ServerProcess server(kTcp, withShortStall(GetParam()));
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    // Lengths about the fragment size (the second fills its last fragment
    // exactly), and some a few times the socket buffers of a loopback
    // connection.
    const u_int lengths[] = {3000001, 65532 * 40 - 28, 1, 5000003, 65532 * 3};
    std::vector<std::string> texts;
    std::string calls;
    for (u_int i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        std::string text(lengths[i], ' ');
        for (size_t k = 0; k < text.size(); ++k)
            text[k] = static_cast<char>('a' + (k * 7 + i) % 26);
        texts.push_back(text);
        calls += echoCallRecord(200 + i, text);
    }
    // The server reads the next call only once the reply before it is out:
    // the calls go from a thread of their own while this one reads.
    bool sent = false;
    std::thread sender([&] { sent = sendAll(fd, calls); });
    // A failed check leaves the test here: the sender ends with the socket.
    struct Ending {
        std::thread& sender;
        int fd;
        ~Ending()
        {
            if (sender.joinable()) {
                shutdown(fd, SHUT_RDWR);
                sender.join();
            }
            close(fd);
        }
    } ending{sender, fd};
    std::string start;
    bool slowly = readSlowly(fd, 1u << 20, 1500, &start);
    ASSERT_TRUE(slowly) << "reset after " << start.size();
    size_t at = 0;
    for (u_int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("reply " + std::to_string(i));
        std::string message;
        std::vector<u_int> fragments;
        ASSERT_TRUE(nextRecord(fd, start, &at, &message, &fragments));
        EchoOut out = {nullptr};
        u_int xid = 0;
        size_t used = 0;
        ASSERT_TRUE(decodeReply(message, xdrEchoOut, &out, &xid, &used));
        EXPECT_EQ(xid, 200 + i);
        EXPECT_EQ(used, message.size());
        EXPECT_TRUE(out.text != nullptr && out.text == texts[i]);
        xdr_free(as<xdrproc_t>(xdrEchoOut), reinterpret_cast<char*>(&out));
        // Full fragments, then the rest, empty when the reply ends one.
        std::vector<u_int> expected(message.size() / 65532, 65532u);
        expected.push_back(static_cast<u_int>(message.size() % 65532));
        EXPECT_EQ(fragments, expected);
    }
    sender.join();
    EXPECT_TRUE(sent);
}

INSTANTIATE_TEST_SUITE_P(EveryProcessModel, SlowReaders, ::testing::ValuesIn(processModels()),
                         [](const ::testing::TestParamInfo<ProcessModel>& info) {
                             return std::string(info.param.name);
                         });

// ---- Fork per call: the child of each call writes its reply itself ----

void forkOnCall(Transports& tr)
{
    options().mtOnCall = VELORIN_FORKING;
    ServerProcess::mainLoop(0)(tr);
}

// A fork per call server with one descriptor free, for the connection of
// the test: the table fills up after the server has started, or is full
// already when it starts, so that it has no descriptor for anything of
// its own. The calls of a connection that cannot wait for its children
// are answered with a system error instead: their replies could mix.
struct FullTable {
    const char* name;
    bool fullAtStart;
};

// Descriptors that fill the table of a server and of its children.
const int kTableSize = 64;
int fillers[kTableSize];
int fillerCount = 0;

// A process that ends gives the fillers back first: what the sanitizers
// check at exit needs descriptors.
void closeFillers()
{
    while (fillerCount > 0)
        close(fillers[--fillerCount]);
}

ServerProcess::Body forkOnCallWithOneFreeDescriptor(bool fullAtStart)
{
    return [fullAtStart](Transports& tr) {
        options().mtOnCall = VELORIN_FORKING;
        if (!fullAtStart)
            vl_serv_init();
        struct rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = kTableSize;
        setrlimit(RLIMIT_NOFILE, &limit);
        for (int fd; fillerCount < kTableSize && (fd = dup(0)) >= 0;)
            fillers[fillerCount++] = fd;
        atexit(closeFillers);
        if (fullAtStart)
            vl_serv_init();
        close(fillers[--fillerCount]);
        vl_serv_mainloop(tr.tcp, tr.udp, 0, 1);
    };
}

TEST(ForkOnCallReplies, FullDescriptorTableLeavesPipelinedRepliesWholeAndInOrder)
{
    for (const FullTable& c :
         {FullTable{"filled after start", false}, FullTable{"full at start", true}}) {
        SCOPED_TRACE(c.name);
        ServerProcess server(kTcp, forkOnCallWithOneFreeDescriptor(c.fullAtStart), kBodyInits);
        expectPipelinedRepliesWholeAndInOrder(server, c.fullAtStart ? kSystemErrors : kBytesAsked);
        if (c.fullAtStart) {
            EXPECT_NE(server.err().find("pipe: Too many open files"), std::string::npos)
                << server.err();
        }
    }
}

// Under fork per call each child writes its reply itself: it waits for a
// slow peer from the first fragment the socket does not take whole, and
// so does the child of the pipelined call after it, which starts on a
// socket the first reply filled; the peer's stall time counts from then.
TEST(ForkOnCallReplies, ReplyThatStartsOnAFullSocketWaitsForItsPeer)
{
    const u_int kLength = 3u << 20;
    ServerProcess server(kTcp, withStallTime(forkOnCall, kStallSec));
    shared()->flag = 1;
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, bulkCallRecord(1, kLength) + bulkCallRecord(2, kLength)));
    // Slowly enough that the second child starts on a full socket, for
    // longer than the connection's stall time since it was accepted.
    std::string start;
    EXPECT_TRUE(readSlowly(fd, 512 * 1024, (kStallSec + 1) * 1000, &start))
        << "reset after " << start.size() << " bytes";
    size_t at = 0;
    for (u_int xid = 1; xid <= 2; ++xid) {
        std::string message, bytes;
        std::vector<u_int> fragments;
        u_int got = 0;
        ASSERT_TRUE(nextRecord(fd, start, &at, &message, &fragments)) << "reply " << xid;
        ASSERT_TRUE(decodeBulkReply(message, &got, &bytes));
        EXPECT_EQ(got, xid);
        EXPECT_EQ(bytes.size(), kLength);
    }
    close(fd);
}

TEST(ForkOnCallReplies, ChildKilledWhileWritingEndsItsConnection)
{
    // More than the sockets of a loopback connection hold together.
    const u_int kLargeReply = 12u << 20;
    ServerProcess server(kTcp, forkOnCall);
    shared()->flag = 1;
    int fd = connectTcp(server.tcpPort());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, bulkCallRecord(1, kLargeReply) + bulkCallRecord(2, kLargeReply)));
    // The child of the first call fills what the sockets hold and waits.
    std::vector<int> children;
    ASSERT_TRUE(eventually([&] { return (children = liveChildrenOf(server.pid())).size() == 1; }));
    usleep(300000);
    ASSERT_EQ(kill(children[0], SIGKILL), 0);

    // What comes is part of the first reply, then the end: never a byte
    // of the second.
    size_t received = 0;
    bool ended = false;
    for (long deadline = nowUs() + 5000000L; !ended && nowUs() < deadline;) {
        char buffer[65536];
        struct pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 100) != 1)
            continue;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        ended = n <= 0;
        received += n > 0 ? static_cast<size_t>(n) : 0;
    }
    EXPECT_TRUE(ended) << received << " bytes and the connection is still open";
    EXPECT_LT(received, size_t{kLargeReply});
    close(fd);

    Client client(IPPROTO_TCP, server.tcpPort(), kPatientSec);
    int total = 0;
    EXPECT_LT(msOfCall(client, &total, {6}), 3000);
    EXPECT_EQ(total, 6);
}

}  // namespace
