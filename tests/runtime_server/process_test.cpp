// Process models: a child per connection (TCP) or per datagram (UDP-only
// servers), the reaping of children, the fork helper for programs that
// fork per call themselves, and the asynchronous mode.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "server_harness.hpp"

using namespace harness;

namespace {

// The reply to a sum carries the getpid() of whichever process ran the procedure, so the pid it
// returns names the process that served this client.
int servingPid(Client& client) { return client.sum({1}).pid; }

bool endedWithZero(int pid)
{
    // Both conditions are needed: status 0 only shows that the process ended through exit()
    // (noteExit records it through on_exit), while a state other than 'Z' shows that its parent
    // has also reaped it. processState returns 0 once the process is gone.
    return eventually([pid] { return exitStatusOf(pid) == 0 && processState(pid) != 'Z'; });
}

TEST(ForkOnConnection, TcpConnectionsGoToChildrenWhileUdpStaysInTheServer)
{
    ServerProcess server(kBoth, ServerProcess::mainLoop(1));
    // This client is held in a unique_ptr so that the test can destroy it in the middle, which
    // closes its connection while b and udp stay open.
    auto a = std::make_unique<Client>(IPPROTO_TCP, server.tcpPort());
    Client b(IPPROTO_TCP, server.tcpPort());
    Client udp(IPPROTO_UDP, server.udpPort());

    int childA = servingPid(*a);
    int childB = servingPid(b);
    EXPECT_NE(childA, server.pid());
    EXPECT_NE(childB, server.pid());
    EXPECT_NE(childA, childB);
    // A connection stays with its child.
    EXPECT_EQ(servingPid(*a), childA);
    // UDP datagrams are not forked, even though dofork is 1; they are served by the server pid
    // itself.
    EXPECT_EQ(servingPid(udp), server.pid());

    // The client hangs up: its child ends with status 0 and is reaped;
    // the server and the other connections go on.
    a.reset();
    // a.reset() closes connection a. Its child must then exit with status 0 and be reaped while b,
    // udp and the listening socket go on.
    EXPECT_TRUE(endedWithZero(childA));
    EXPECT_EQ(servingPid(b), childB);
    Client c(IPPROTO_TCP, server.tcpPort());
    int childC = servingPid(c);
    EXPECT_NE(childC, server.pid());
    EXPECT_NE(childC, childB);
    EXPECT_EQ(servingPid(udp), server.pid());
}

TEST(ForkOnConnection, UdpOnlyServerServesEveryDatagramInAChild)
{
    // This server has no TCP transport, so with dofork 1 each datagram is served in a child of its
    // own.
    ServerProcess server(kUdp, ServerProcess::mainLoop(1));
    Client client(IPPROTO_UDP, server.udpPort());
    std::set<int> children;
    for (int call = 0; call < 3; ++call) {
        int child = servingPid(client);
        EXPECT_NE(child, server.pid());
        // Each child must have ended and been reaped before the next call. The set then shows
        // three distinct pids, one per datagram.
        EXPECT_TRUE(endedWithZero(child));
        children.insert(child);
    }
    EXPECT_EQ(children.size(), 3u);
}

TEST(ForkOnConnection, MasterThatIsNotReadyForksNothing)
{
    fd_set read;
    FD_ZERO(&read);
    FD_SET(4, &read);
    // Master 3 is not in the read set, while -1 and FD_SETSIZE lie outside any fd_set. For each of
    // them the call returns 0 and leaves descriptor 4's bit as it was.
    for (int master : {3, -1, FD_SETSIZE}) {
        EXPECT_EQ(fork_on_connect(&read, master, 0), 0) << master;
        EXPECT_TRUE(FD_ISSET(4, &read));
    }
}

TEST(ForkOnConnection, WithoutAPipeTheServerServesTheConnectionItself)
{
    ServerProcess server(kTcp, [](Transports& tr) {
        vl_serv_init();
        // Room for one more descriptor: the connection, but not a pipe.
        int lowestFree = dup(0);
        close(lowestFree);
        struct rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        // The soft limit becomes one past the lowest free descriptor, so exactly one more
        // descriptor can be opened. Example: if lowestFree is 7, the limit is 8 and only
        // descriptor 7 is left, which is enough for the accepted connection but not for the two
        // ends of a pipe.
        limit.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
        setrlimit(RLIMIT_NOFILE, &limit);
        vl_serv_mainloop(tr.tcp, tr.udp, 1, 1);
    });
    Client client(IPPROTO_TCP, server.tcpPort());
    EXPECT_EQ(servingPid(client), server.pid());
    EXPECT_EQ(servingPid(client), server.pid());
    // The failed pipe call is reported on stderr with a "pipe: " prefix, and both calls are still
    // served by the server pid.
    EXPECT_NE(server.err().find("pipe: "), std::string::npos) << server.err();
}

TEST(ForkOnConnection, ManyConnectionsLeaveNoZombie)
{
    ServerProcess server(kTcp, ServerProcess::mainLoop(1));
    // Connections end ten at a time, so that children end together and
    // their signals run into each other.
    for (int batch = 0; batch < 5; ++batch) {
        // Clearing ten clients at once closes ten connections together, so their children end
        // close in time.
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 10; ++i) {
            clients.emplace_back(new Client(IPPROTO_TCP, server.tcpPort()));
            ASSERT_NE(servingPid(*clients.back()), server.pid());
        }
        clients.clear();
    }
    Shared* s = shared();
    // Fifty connections mean at least fifty exits. An empty child list also rules out zombies left
    // behind.
    EXPECT_TRUE(eventually([&] { return s->exitCount >= 50 && childrenOf(server.pid()).empty(); }))
        << s->exitCount << " ended, " << zombiesOf(server.pid()) << " zombies";
    // Only the first 128 exits are recorded, because exits has 128 slots even though exitCount
    // keeps counting.
    for (int i = 0; i < std::min(s->exitCount.load(), 128); ++i)
        EXPECT_EQ(s->exits[i].status, 0);
}

TEST(ForkOnConnection, StoppedChildDoesNotStopTheServer)
{
    ServerProcess server(kBoth, ServerProcess::mainLoop(1));
    Client stopped(IPPROTO_TCP, server.tcpPort());
    int child = servingPid(stopped);
    ASSERT_NE(child, server.pid());
    // SIGSTOP freezes the child, and state 'T' confirms it before the test relies on it.
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    ASSERT_TRUE(eventually([child] { return processState(child) == 'T'; }));

    // The 3-second timeout bounds these calls if the stopped child were to block the server. The
    // new connection must still get its own child, and UDP must stay in the server.
    Client tcp(IPPROTO_TCP, server.tcpPort(), 3);
    EXPECT_NE(servingPid(tcp), server.pid());
    Client udp(IPPROTO_UDP, server.udpPort(), 3);
    EXPECT_EQ(servingPid(udp), server.pid());
    kill(child, SIGCONT);
}

TEST(ForkOnConnection, ChildrenThatForkPerCallEachWaitForTheirOwn)
{
    // Every connection's child forks per call and waits for the end of
    // each call's child before it serves the next: the ends of one
    // child's children must wake that child, never another.
    ServerProcess server(kTcp, [](Transports& tr) {
        // This is set inside the server process, before the loop, so dispatch copies
        // VELORIN_FORKING into every call record and each call runs in a grandchild of the server.
        options().mtOnCall = VELORIN_FORKING;
        ServerProcess::mainLoop(1)(tr);
    });
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int connection = 0; connection < 4; ++connection)
        callers.emplace_back([&server, &answered, connection] {
            Client client(IPPROTO_TCP, server.tcpPort(), 3);
            for (int call = 0; call < 25; ++call)
                answered += client.sum({connection, call}).total == connection + call;
        });
    for (auto& caller : callers)
        caller.join();
    // Four connections of 25 calls each make 100 calls, and each counts only when its total is
    // right.
    EXPECT_EQ(answered, 100);
}

TEST(ForkOnCallHelper, ChildLearnsItIsTheChildParentKeepsItsStatus)
{
    for (bool forkFails : {false, true}) {
        SCOPED_TRACE(forkFails ? "fork fails" : "fork works");
        ServerProcess server(kNone, [forkFails](Transports&) {
            if (forkFails)
                forbidFork();
            // The value 5 shows what the parent keeps. The test expects 1 in the child, 5 in the
            // parent after a working fork, and -1 when the fork fails.
            int status = 5;
            vl_fork_on_call(&status);
            if (status == 1) {
                shared()->result[1] = 1;
                // _exit stops the child before it reaches the next line, where it would overwrite
                // result[0] with its own status.
                _exit(0);
            }
            shared()->result[0] = status;
        });
        // The body returns and the process ends through _exit(99). Waiting for it makes result[0]
        // final before it is read.
        server.wait();
        EXPECT_EQ(shared()->result[0], forkFails ? -1 : 5);
        if (!forkFails) {
            EXPECT_TRUE(eventually([] { return shared()->result[1] == 1; }));
        }
    }
}

// Arms the asynchronous mode, notes both results of arming it twice, and
// then computes without end, never looking at the RPC descriptors.
void armTwiceAndCompute(Transports&)
{
    vl_serv_init();
    // The first enable is expected to return 0 and the second -1, because one watcher is already
    // armed.
    shared()->result[0] = vl_serv_async_enable();
    shared()->result[1] = vl_serv_async_enable();
    // The flag is set only after both results are stored, so the test reads them only once the
    // flag shows 1.
    shared()->flag = 1;
    // The volatile counter keeps the process computing instead of idling, so requests can only be
    // served through the asynchronous mode.
    volatile unsigned long spin = 0;
    for (;;)
        ++spin;
}

TEST(AsyncMode, BusyProgramGetsItsRequestsServed)
{
    ServerProcess server(kBoth, armTwiceAndCompute);
    Shared* s = shared();
    ASSERT_TRUE(eventually([s] { return s->flag == 1; }));
    EXPECT_EQ(s->result[0], 0);
    EXPECT_EQ(s->result[1], -1);

    Client first(IPPROTO_TCP, server.tcpPort());
    Client second(IPPROTO_TCP, server.tcpPort());
    Client udp(IPPROTO_UDP, server.udpPort());
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(servingPid(first), server.pid());
        EXPECT_EQ(servingPid(udp), server.pid());
        EXPECT_EQ(servingPid(second), server.pid());
    }
    // One watcher is armed, never more.
    EXPECT_TRUE(eventually([&] { return liveChildrenOf(server.pid()).size() == 1; }))
        << liveChildrenOf(server.pid()).size() << " watchers";
}

TEST(AsyncMode, CancelStopsServingAndTheModeCanBeArmedAgain)
{
    ServerProcess server(kUdp, [](Transports&) {
        vl_serv_init();
        Shared* s = shared();
        // Cancelling when nothing is armed is expected to return 0, like a real cancel.
        s->result[0] = vl_serv_async_cancel();  // none armed
        vl_serv_async_enable();
        s->result[1] = vl_serv_async_cancel();
        s->flag = 1;
        // The program spins on the shared flag until the test lets it re-arm.
        while (s->flag != 2)
            ;
        s->result[2] = vl_serv_async_enable();
        s->flag = 3;
        for (;;)
            ;
    });
    Shared* s = shared();
    ASSERT_TRUE(eventually([s] { return s->flag == 1; }));
    EXPECT_EQ(s->result[0], 0);
    EXPECT_EQ(s->result[1], 0);
    {
        Client client(IPPROTO_UDP, server.udpPort(), 1);
        // The 1-second timeout runs out because nothing serves the datagram. localCalls staying 0
        // then shows that no procedure ran.
        EXPECT_EQ(client.call(kVoid, xdrVoid(), nullptr, xdrVoid(), nullptr), RPC_TIMEDOUT);
    }
    EXPECT_EQ(s->localCalls, 0);
    s->flag = 2;
    ASSERT_TRUE(eventually([s] { return s->flag == 3; }));
    EXPECT_EQ(s->result[2], 0);
    Client client(IPPROTO_UDP, server.udpPort());
    EXPECT_EQ(servingPid(client), server.pid());
}

// Kills the one watcher of the server once the server has armed it, and
// waits until the server has reaped it.
void killTheWatcher(ServerProcess& server)
{
    ASSERT_TRUE(eventually([] { return shared()->flag == 1; }));
    std::vector<int> watchers;
    // The assignment inside the condition keeps the last list seen, so watchers[0] is the pid that
    // was found alone.
    ASSERT_TRUE(eventually([&] { return (watchers = liveChildrenOf(server.pid())).size() == 1; }));
    ASSERT_EQ(kill(watchers[0], SIGKILL), 0);
    // State 0 means the /proc entry is gone, which means the server has reaped the killed watcher;
    // a zombie would still show 'Z'.
    ASSERT_TRUE(eventually([&] { return processState(watchers[0]) == 0; }));
}

TEST(AsyncMode, DeadWatcherDisarmsTheModeSoThatItCanBeArmedAgain)
{
    ServerProcess server(kBoth, [](Transports&) {
        Shared* s = shared();
        vl_serv_async_enable();
        s->flag = 1;
        while (s->flag != 2)
            ;
        // After the watcher has died and been reaped, both cancel and a fresh enable are expected
        // to return 0.
        s->result[0] = vl_serv_async_cancel();
        s->result[1] = vl_serv_async_enable();
        s->flag = 3;
        for (;;)
            ;
    });
    ASSERT_NO_FATAL_FAILURE(killTheWatcher(server));
    Shared* s = shared();
    s->flag = 2;
    ASSERT_TRUE(eventually([s] { return s->flag == 3; }));
    EXPECT_EQ(s->result[0], 0);
    EXPECT_EQ(s->result[1], 0);
    for (const Transport& t : kTransports) {
        Client client(t.protocol, portOf(server, t.protocol));
        EXPECT_EQ(servingPid(client), server.pid()) << t.name;
    }
}

TEST(AsyncMode, MainLoopServesOnAfterTheWatcherDies)
{
    ServerProcess server(kBoth, [](Transports& tr) {
        vl_serv_async_enable();
        shared()->flag = 1;
        // The main loop runs with dofork 0 after the mode was armed. It must serve on by itself
        // once the watcher is killed.
        vl_serv_mainloop(tr.tcp, tr.udp, 0, 1);
    });
    ASSERT_NO_FATAL_FAILURE(killTheWatcher(server));
    for (const Transport& t : kTransports) {
        Client client(t.protocol, portOf(server, t.protocol));
        EXPECT_EQ(servingPid(client), server.pid()) << t.name;
    }
    // No new watcher was armed behind the program's back.
    EXPECT_TRUE(liveChildrenOf(server.pid()).empty());
}

TEST(AsyncMode, FailedForkLeavesTheModeDisarmed)
{
    ServerProcess server(kUdp, [](Transports&) {
        vl_serv_init();
        forbidFork();
        Shared* s = shared();
        // forbidFork makes every clone and fork fail with EAGAIN, so arming fails with -1. A
        // second try fails the same way, and cancel then returns 0.
        s->result[0] = vl_serv_async_enable();
        s->result[1] = vl_serv_async_enable();  // tried again, not "armed"
        s->result[2] = vl_serv_async_cancel();
        s->flag = 1;
    });
    Shared* s = shared();
    // The body returns, so the process ends. Waiting reaps it before the results are read.
    server.wait();
    ASSERT_EQ(s->flag, 1);
    EXPECT_EQ(s->result[0], -1);
    EXPECT_EQ(s->result[1], -1);
    EXPECT_EQ(s->result[2], 0);
}

// Sets the soft limit of processes of the server's user: 1 makes every
// fork fail, for a user without privileges.
void setProcessLimit(rlim_t soft)
{
    struct rlimit processes;
    getrlimit(RLIMIT_NPROC, &processes);
    processes.rlim_cur = soft;
    // setrlimit fails, for example when soft exceeds the hard limit. Exit code 94 then marks that
    // failure.
    if (setrlimit(RLIMIT_NPROC, &processes) != 0)
        _exit(94);
}

TEST(AsyncMode, WatcherThatCannotBeForkedIsReportedAndTriedAgain)
{
    // The program's loop forbids forks when the test sets flag 2 and
    // allows them again at flag 4, answering with the next flag.
    ServerProcess server(kUdp, [](Transports&) {
        Shared* s = shared();
        struct rlimit processes;
        // The soft limit is saved before anything changes, so flag 4 can restore it.
        getrlimit(RLIMIT_NPROC, &processes);
        // Root is not bound by RLIMIT_NPROC, so a root server first drops to uid 65534. Exit code
        // 95 marks a failed setuid.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(95);
        vl_serv_async_enable();
        s->flag = 1;
        for (;;) {
            int step = s->flag;
            if (step == 2 || step == 4) {
                // Flag 2 allows one process, so any fork fails; flag 4 restores the saved soft
                // limit.
                setProcessLimit(step == 2 ? 1 : processes.rlim_cur);
                s->flag = step + 1;
            }
            usleep(1000);
        }
    });
    Shared* s = shared();
    ASSERT_TRUE(eventually([s] { return s->flag == 1; }));
    s->flag = 2;
    ASSERT_TRUE(eventually([s] { return s->flag == 3; }));
    {
        // Served by the watcher armed before; the next one cannot start.
        Client client(IPPROTO_UDP, server.udpPort(), 3);
        // The watcher armed before the limit still serves this call. Only the watcher that should
        // follow it fails to fork.
        EXPECT_EQ(servingPid(client), server.pid());
    }
    const std::string report = "Cannot fork for a watcher: Resource temporarily unavailable";
    EXPECT_TRUE(eventually([&] { return countOf(server.err(), report) == 1; })) << server.err();
    {
        Client client(IPPROTO_UDP, server.udpPort(), 1);
        // With no watcher left, this datagram goes unanswered within 1 s.
        EXPECT_EQ(client.call(kVoid, xdrVoid(), nullptr, xdrVoid(), nullptr), RPC_TIMEDOUT);
    }
    usleep(500000);  // several tries fail meanwhile
    s->flag = 4;
    ASSERT_TRUE(eventually([s] { return s->flag == 5; }));
    for (int call = 0; call < 3; ++call) {
        Client client(IPPROTO_UDP, server.udpPort(), 3);
        EXPECT_EQ(servingPid(client), server.pid()) << call;
    }
    // The repeated failed tries during the half-second pause must not repeat the report; it
    // appears once in total.
    EXPECT_EQ(countOf(server.err(), report), 1) << server.err();
    EXPECT_TRUE(eventually([&] { return liveChildrenOf(server.pid()).size() == 1; }))
        << liveChildrenOf(server.pid()).size() << " watchers";
}

TEST(AsyncMode, ProcedureSleepsItsWholeTime)
{
    ServerProcess server(kBoth, waitWhileAsync);
    ASSERT_TRUE(eventually([] { return shared()->flag == 1; }));
    for (const Transport& t : kTransports) {
        Client client(t.protocol, portOf(server, t.protocol));
        for (int call = 0; call < 5; ++call) {
            int ms = 100, slept = 0;
            // Each nap asks for 100 ms. A reported sleep of at least 100 ms shows that no signal
            // cut the procedure's sleep short.
            ASSERT_EQ(client.call(kNap, xdr_int, &ms, xdr_int, &slept), RPC_SUCCESS);
            EXPECT_GE(slept, ms) << t.name << " call " << call;
        }
    }
}

TEST(AsyncMode, WatcherEndsWithTheServer)
{
    ServerProcess server(kUdp, armTwiceAndCompute);
    std::vector<int> watchers;
    ASSERT_TRUE(eventually([&] { return (watchers = liveChildrenOf(server.pid())).size() == 1; }));
    // SIGKILL on the server cannot be caught, so the watcher must notice by other means that its
    // parent is gone.
    kill(server.pid(), SIGKILL);
    int watcher = watchers[0];
    EXPECT_TRUE(eventually([watcher] {
        char st = processState(watcher);
        // Either the watcher is gone, or it has ended and waits to be reaped as a zombie.
        return st == 0 || st == 'Z';
    }));
}

}  // namespace
