// strell in global mode: a client namespace whose 10.0.0.0/8 is routed into strell's adapter, a
// gateway namespace with strell-gateway and an HTTP server on 10.1.2.3, a veth pair between them.
// Applications in the client namespace are small Python scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/support/chain.h"
#include "tests/support/notify_socket.h"
#include "tests/support/process.h"

namespace {

using namespace testsupport;

// Short connections a second in the load test: the sanitizer build runs the whole chain several
// times slower.
#ifdef STRELL_SANITIZED
constexpr int kShortRate = 100;
constexpr int kStalledFlows = 200;  // 400 endless streams outlast the script's time limits there
constexpr std::chrono::milliseconds kStalledNeighbourBound{3000};
#else
constexpr int kShortRate = 500;
constexpr int kStalledFlows = 400;
constexpr std::chrono::milliseconds kStalledNeighbourBound{500};
#endif

// Runs argv to completion; returns its standard output.
std::string run(std::vector<std::string> argv, int* status = nullptr) {
  Process p(std::move(argv));
  auto code = p.Wait(60s);
  if (status) *status = code.value_or(-1);
  return p.Stdout();
}

class GlobalMode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string id = std::to_string(getpid());
    cli = "strell-c" + id;
    gw = "strell-g" + id;
    ASSERT_EQ(ip({"netns", "add", cli}), 0);
    ASSERT_EQ(ip({"netns", "add", gw}), 0);
    ASSERT_EQ(ip({"-n", cli, "link", "add", "vc", "type", "veth", "peer", "name", "vg", "netns", gw}), 0);
    ASSERT_EQ(ip({"-n", cli, "addr", "add", "192.168.251.1/24", "dev", "vc"}), 0);
    ASSERT_EQ(ip({"-n", gw, "addr", "add", "192.168.251.2/24", "dev", "vg"}), 0);
    ASSERT_EQ(ip({"-n", gw, "addr", "add", "10.1.2.3/32", "dev", "lo"}), 0);
    for (const auto& ns : {cli, gw}) {
      ASSERT_EQ(ip({"-n", ns, "link", "set", "lo", "up"}), 0);
      ASSERT_EQ(ip({"-n", ns, "link", "set", ns == cli ? "vc" : "vg", "up"}), 0);
      // Socket buffers of at most 1 MB, whatever the machine allows: the stalled-flow test's hundreds of full
      // buffers would otherwise take the kernel's TCP memory, which is shared by every namespace (with this
      // machine's 32 MB ceiling all of it), and stall every connection on the machine, other tests' too.
      ASSERT_EQ(ip({"netns", "exec", ns, "sysctl", "-q", "-w", "net.ipv4.tcp_rmem=4096 131072 1048576"}), 0);
      ASSERT_EQ(ip({"netns", "exec", ns, "sysctl", "-q", "-w", "net.ipv4.tcp_wmem=4096 16384 1048576"}), 0);
    }
    dir = "/tmp/" + gw;
    mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/index.html") << "hello through the tunnel\n";
    web = std::make_unique<Process>(std::vector<std::string>{"/usr/sbin/ip", "netns", "exec", gw, "python3", "-m",
                                                             "http.server", "80", "--bind", "10.1.2.3", "--directory",
                                                             dir});
    gateway =
        std::make_unique<Process>(std::vector<std::string>{"/usr/sbin/ip", "netns", "exec", gw, GatewayPath(),
                                                           "--listen", "192.168.251.2:31251", "--stats-interval", "0"},
                                  std::map<std::string, std::string>{{"strell_gateway_tokens", "token-accepted-0001"}});
    ASSERT_TRUE(gateway->WaitForStderr("Embeded socks5 server start")) << gateway->Stderr();
    client = std::make_unique<Process>(globalStrell(clientWrapper(), "strell", "127.0.0.1:32101"));
    ASSERT_TRUE(client->WaitForStderr("set routes [10.0.0.0/8]", 10s)) << client->Stderr();
    ASSERT_TRUE(client->WaitForStderr("ip [route add 10.0.0.0/8 dev strell]", 10s)) << client->Stderr();
    for (int i = 0; i < 50 && curl({"http://10.1.2.3/"}).find("hello") == std::string::npos; ++i) usleep(100000);
  }
  void TearDown() override {
    closer.reset();
    client.reset();
    gateway.reset();
    web.reset();
    ip({"netns", "del", cli});
    ip({"netns", "del", gw});
    run({"/bin/rm", "-rf", dir});
  }
  // How the client is started inside its namespace: as it is (root) by default.
  virtual std::vector<std::string> clientWrapper() { return {}; }
  // strell in global mode in the client namespace, started through `wrapper`.
  std::vector<std::string> globalStrell(const std::vector<std::string>& wrapper, const std::string& device,
                                        const std::string& listen) {
    std::vector<std::string> argv{"/usr/sbin/ip", "netns", "exec", cli};
    argv.insert(argv.end(), wrapper.begin(), wrapper.end());
    std::vector<std::string> strell{StrellPath(),
                                    "-t",
                                    "token-accepted-0001",
                                    "-o",
                                    "user-1",
                                    "-r",
                                    "192.168.251.2:31251",
                                    "-l",
                                    listen,
                                    "--global",
                                    "--routes",
                                    "10.0.0.0/8",
                                    "--tun-device",
                                    device};
    argv.insert(argv.end(), strell.begin(), strell.end());
    return argv;
  }
  int ip(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/sbin/ip");
    int status = -1;
    run(args, &status);
    return status;
  }
  std::string curl(std::vector<std::string> args) {
    std::vector<std::string> argv{"/usr/sbin/ip", "netns", "exec", cli,         "/usr/bin/curl",
                                  "-s",           "-m",    "20",   "--noproxy", "*"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }

  // Runs a Python script with `args` in the client namespace; returns its standard output.
  std::string python(const std::string& script, std::vector<std::string> args = {}) {
    std::vector<std::string> argv{"/usr/sbin/ip", "netns", "exec", cli, "python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }
  // A target on 10.1.2.3:81 that sends "bye\n" and closes first, as many servers do.
  void startCloser() {
    closer =
        std::make_unique<Process>(std::vector<std::string>{"/usr/sbin/ip", "netns", "exec", gw, "python3", "-c", R"(
import asyncio, sys
async def bye(r, w):
    w.write(b'bye\n')
    await w.drain()
    w.close()
async def main():
    server = await asyncio.start_server(bye, '10.1.2.3', 81, backlog=1024)
    print('listening', file=sys.stderr, flush=True)
    await server.serve_forever()
asyncio.run(main())
)"});
    ASSERT_TRUE(closer->WaitForStderr("listening", 10s)) << closer->Stderr();
  }

  std::string cli, gw, dir;
  std::unique_ptr<Process> closer;
  std::unique_ptr<Process> web, gateway, client;
};

TEST_F(GlobalMode, PlainConnectionGoesThroughTheTunnel) {
  EXPECT_EQ(curl({"http://10.1.2.3/"}), "hello through the tunnel\n") << client->Stderr();
  EXPECT_TRUE(client->WaitForStderr("<-> 10.1.2.3:80")) << client->Stderr();
  // Both ends write their session record, joined by the same log identifier.
  ASSERT_TRUE(client->WaitForStderr("\"logId\"", 10s)) << client->Stderr();
  ASSERT_TRUE(gateway->WaitForStderr("\"logId\"", 10s)) << gateway->Stderr();
  auto idOf = [](const std::string& log) {
    auto at = log.find("\"logId\":\"");
    return at == std::string::npos ? std::string() : log.substr(at + 9, 32);
  };
  EXPECT_EQ(idOf(client->Stderr()), idOf(gateway->Stderr()));
  EXPECT_NE(gateway->Stderr().find("-10.1.2.3:80\""), std::string::npos) << gateway->Stderr();
  for (const auto& text : {"set proxy socks5://127.0.0.1:32101", "set device strell",
                           "ip [addr add 198.18.0.0/15 dev strell]", "init tcpip stack"})
    EXPECT_TRUE(client->WaitForStderr(text, 1s)) << text;
}

TEST_F(GlobalMode, HundredParallelConnectionsAndAUdpBurst) {
  run({"/usr/sbin/ip", "netns", "exec", cli, "python3", "-c",
       "import socket\ns=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
       "[s.sendto(b'x'*512,('10.1.2.3',9999)) for _ in range(3000)]"});
  std::vector<std::string> args{"-Z", "--parallel-max", "100", "-o", "/dev/null", "-w", "%{http_code}\\n"};
  for (int i = 0; i < 100; ++i) {
    args.push_back("http://10.1.2.3/");
  }
  std::string codes = curl(args);
  EXPECT_EQ(Count(codes, "200"), 100u) << codes << client->Stderr().substr(0, 3000);
  // After the burst, TCP still flows.
  EXPECT_EQ(curl({"http://10.1.2.3/"}), "hello through the tunnel\n");
}

// Sends `count` SYNs to 10.1.2.3:80 from `source` ("local": the application's own address, whose
// kernel resets the answers) on a raw socket, paced so the adapter's queue keeps them all.
const char* kSynFlood = R"(
import socket, struct, sys, time
count = int(sys.argv[2])
if sys.argv[1] == 'local':
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.connect(('10.1.2.3', 80))
    source = probe.getsockname()[0]
else:
    source = sys.argv[1]
def checksum(b):
    total = sum(struct.unpack('!%dH' % (len(b) // 2), b))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF
src, dst = socket.inet_aton(source), socket.inet_aton('10.1.2.3')
raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
for i in range(count):
    tcp = struct.pack('!HHIIBBHHH', 20000 + i, 80, 1000 * i, 0, 5 << 4, 0x02, 65535, 0, 0)
    tcp = tcp[:16] + struct.pack('!H', checksum(src + dst + struct.pack('!BBH', 0, 6, len(tcp)) + tcp)) + tcp[18:]
    raw.sendto(struct.pack('!BBHHHBBH4s4s', 0x45, 0, 40, 0, 0, 64, 6, 0, src, dst) + tcp, ('10.1.2.3', 0))
    if i % 20 == 19:
        time.sleep(0.01)
)";

struct HalfOpenCase {
  const char* name;
  const char* source;
  std::chrono::seconds settle;  // how long the handshakes are left before the next connection
};

// Thousands of handshakes left unfinished: later connections are still served once they have
// ended (at once when the application's kernel resets them, after the stack's handshake timeout
// of 20 s when the answers are lost).
TEST_F(GlobalMode, HalfOpenHandshakesDoNotStopCapture) {
  const HalfOpenCase cases[] = {{"answers reset", "local", 0s}, {"answers lost", "192.0.2.1", 21s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    python(kSynFlood, {c.source, "3000"});
    std::this_thread::sleep_for(c.settle);
    EXPECT_EQ(curl({"--connect-timeout", "5", "http://10.1.2.3/"}), "hello through the tunnel\n")
        << client->Stderr().substr(0, 3000);
  }
}

// Reads to end of stream from the closing target; prints the seconds it took after the data.
const char* kReadToEnd = R"(
import socket, time
s = socket.create_connection(('10.1.2.3', 81), timeout=10)
data = s.recv(100)
start = time.monotonic()
while s.recv(100):
    pass
print(data.decode().strip(), round(time.monotonic() - start, 1))
)";

TEST_F(GlobalMode, ApplicationSeesEndOfStreamWhenTheTargetCloses) {
  startCloser();
  std::string out = python(kReadToEnd);
  // "bye" and the wait for end of stream, well under the 5 s the other direction may drain.
  ASSERT_EQ(out.substr(0, 4), "bye ") << out << client->Stderr().substr(0, 3000);
  EXPECT_LT(std::stod(out.substr(4)), 1.0) << out;
}

// Opens `rate` connections a second for `seconds` to the closing target; prints how many read
// "bye" and end of stream.
const char* kShortConnections = R"(
import asyncio, sys, time
rate, seconds = int(sys.argv[1]), int(sys.argv[2])
async def one():
    try:
        r, w = await asyncio.wait_for(asyncio.open_connection('10.1.2.3', 81), 5)
        data = await asyncio.wait_for(r.read(), 5)
        w.close()
        return data == b'bye\n'
    except Exception:
        return False
async def main():
    start, tasks = time.monotonic(), []
    for i in range(rate * seconds):
        await asyncio.sleep(max(0, start + i / rate - time.monotonic()))
        tasks.append(asyncio.create_task(one()))
    print(sum(await asyncio.gather(*tasks)))
asyncio.run(main())
)";

// A small source port range makes the application reuse each port within seconds, while the
// stack still holds the previous connection of the same address pair in TIME_WAIT. The range still
// leaves each port six seconds between uses: on a loaded machine the application's own sockets may
// take that long to close, and running out of them is not the fault looked for here.
TEST_F(GlobalMode, ShortConnectionsReusingSourcePortsAreAllServed) {
  startCloser();
  ASSERT_EQ(ip({"netns", "exec", cli, "sysctl", "-q", "-w", "net.ipv4.ip_local_port_range=41000 43999"}), 0);
  std::string served = python(kShortConnections, {std::to_string(kShortRate), "10"});
  EXPECT_EQ(served, std::to_string(kShortRate * 10) + "\n") << client->Stderr().substr(0, 3000);
}

// Sends 32 MiB of random bytes to an echo target and reads them back at the same time; prints
// whether what came back is what went out.
const char* kEchoBack = R"(
import hashlib, os, socket, threading
data = os.urandom(32 << 20)
s = socket.create_connection(('10.1.2.3', 82), timeout=30)
threading.Thread(target=lambda: s.sendall(data)).start()
back = hashlib.sha256()
got = 0
while got < len(data):
    chunk = s.recv(1 << 20)
    if not chunk:
        break
    back.update(chunk)
    got += len(chunk)
print(got == len(data) and back.digest() == hashlib.sha256(data).digest())
)";

// Bulk data both ways through a captured connection: the application's large segments go to the
// stack as read from the adapter, and the stack's go out leaving their checksums to the kernel.
TEST_F(GlobalMode, BulkDataBothWaysArrivesIntact) {
  Process echo({"/usr/sbin/ip", "netns", "exec", gw, "python3", "-c", R"(
import socket, sys, threading
srv = socket.create_server(('10.1.2.3', 82))
print('listening', file=sys.stderr, flush=True)
c, _ = srv.accept()
while True:
    chunk = c.recv(1 << 20)
    if not chunk:
        break
    c.sendall(chunk)
c.shutdown(socket.SHUT_WR)
)"});
  ASSERT_TRUE(echo.WaitForStderr("listening", 10s)) << echo.Stderr();
  EXPECT_EQ(python(kEchoBack), "True\n") << client->Stderr().substr(0, 3000);
}

// Targets on 10.1.2.3 for the half-close cases: 83 reads to its end of input, then answers
// "read N" and closes; 84 reads to its end, waits 300 ms and sends 10 MiB; 85 sends without end.
const char* kHalfCloseTargets = R"(
import asyncio, sys
async def answer(r, w):
    n = len(await r.read())
    w.write(b'read %d' % n)
    await w.drain()
    w.close()
async def large(r, w):
    await r.read()
    await asyncio.sleep(0.3)
    w.write(b'z' * (10 << 20))
    await w.drain()
    w.close()
async def endless(r, w):
    chunk = b'e' * 65536
    try:
        while True:
            w.write(chunk)
            await w.drain()
    except Exception:
        pass
async def main():
    for port, serve in ((83, answer), (84, large), (85, endless)):
        await asyncio.start_server(serve, '10.1.2.3', port, backlog=1024)
    print('listening', file=sys.stderr, flush=True)
    await asyncio.Event().wait()
asyncio.run(main())
)";

// Sends argv[2] bytes to 10.1.2.3:argv[1], ends its sending side, reads to the end; prints the
// length read, its first 16 bytes and the seconds from the half-close to the end of stream.
const char* kSendHalfCloseRead = R"(
import socket, sys, time
s = socket.create_connection(('10.1.2.3', int(sys.argv[1])), timeout=20)
s.sendall(b'q' * int(sys.argv[2]))
s.shutdown(socket.SHUT_WR)
start, head, total = time.monotonic(), b'', 0
while True:
    chunk = s.recv(1 << 20)
    if not chunk:
        break
    head += chunk[:max(0, 16 - len(head))]
    total += len(chunk)
print(total, head.decode(), round(time.monotonic() - start, 1))
)";

// The application's end of stream reaches the target through the tunnel, and the answer the
// target sends after it comes back whole, as soon as the target closes.
TEST_F(GlobalMode, HalfCloseReachesTheTargetAndTheAnswerComesBack) {
  Process targets({"/usr/sbin/ip", "netns", "exec", gw, "python3", "-c", kHalfCloseTargets});
  ASSERT_TRUE(targets.WaitForStderr("listening", 10s)) << targets.Stderr();
  struct Case {
    const char* name;
    int port;
    long sends;
    std::string answer;  // length and first bytes as printed
    double within;       // seconds from the half-close to the end of stream
  } cases[] = {
      {"an answer after end of input", 83, 1000, "9 read 1000", 1.0},
      {"10 MiB 300 ms after end of input", 84, 3, std::to_string(10 << 20) + " zzzzzzzzzzzzzzzz", 2.0},
      {"a 64 MiB upload, then the answer", 83, 64L << 20, "13 read 67108864", 2.0},
  };
  for (const auto& c : cases) {
    std::string out = python(kSendHalfCloseRead, {std::to_string(c.port), std::to_string(c.sends)});
    ASSERT_EQ(out.substr(0, c.answer.size() + 1), c.answer + " ")
        << c.name << ": " << out << client->Stderr().substr(0, 2000);
    EXPECT_LT(std::stod(out.substr(c.answer.size() + 1)), c.within) << c.name << ": " << out;
  }
}

// Connections whose applications stopped reading an endless stream hold up no new connection:
// its first 64 KiB come about as fast as with none of them. (The first connection opened beside
// them is slow through the listener as well: it is made through the listener, unmeasured.)
TEST_F(GlobalMode, StalledFlowsHoldUpNoNewConnection) {
  Process targets({"/usr/sbin/ip", "netns", "exec", gw, "python3", "-c", kHalfCloseTargets});
  ASSERT_TRUE(targets.WaitForStderr("listening", 10s)) << targets.Stderr();
  std::string out = python(R"(
import socket, sys, time
def first64k(s):
    got = 0
    while got < 65536:
        got += len(s.recv(65536 - got))
    s.close()
def captured():
    start = time.monotonic()
    first64k(socket.create_connection(('10.1.2.3', 85), timeout=30))
    return time.monotonic() - start
stalled = [socket.create_connection(('10.1.2.3', 85), timeout=30) for i in range(int(sys.argv[1]))]
time.sleep(3)
listener = socket.create_connection(('127.0.0.1', 32101), timeout=30)
listener.sendall(b'\x05\x01\x00\x05\x01\x00\x01' + socket.inet_aton('10.1.2.3') + (85).to_bytes(2, 'big'))
first64k(listener)
print(round(sorted(captured() for _ in range(5))[2], 2))
)",
                           {std::to_string(kStalledFlows)});
  ASSERT_FALSE(out.empty()) << client->Stderr().substr(0, 3000);
  // The median of five: one sample slowed by a busy machine says nothing about the stalled flows.
  EXPECT_LT(std::stod(out), kStalledNeighbourBound.count() / 1000.0)
      << "median seconds for a new connection's first 64 KiB beside " << kStalledFlows << " stalled ones";
}

// IPv6 is not captured: a connection routed into the adapter is refused at once rather than left
// to time out.
TEST_F(GlobalMode, IPv6ConnectIsRefusedAtOnce) {
  ASSERT_EQ(ip({"-n", cli, "addr", "add", "fd00:5::1/128", "dev", "lo", "nodad"}), 0);
  ASSERT_EQ(ip({"-n", cli, "-6", "route", "add", "fd00:6::/64", "dev", "strell"}), 0);
  std::string out = python(R"(
import socket, time
s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
s.settimeout(10)
start = time.monotonic()
try:
    s.connect(('fd00:6::1', 80))
    print('connected')
except OSError as e:
    print(type(e).__name__, round(time.monotonic() - start, 1))
)");
  ASSERT_EQ(out.substr(0, 23), "ConnectionRefusedError ") << out;
  EXPECT_LT(std::stod(out.substr(23)), 1.0) << out;
}

// Run by systemd, global mode is ready only once its adapter routes the captured ranges: a unit
// ordered after it can use them at once.
TEST_F(GlobalMode, ReadyOnceTheRoutesAreInPlace) {
  NotifySocket notify;
  std::vector<std::string> argv = globalStrell({}, "strell-ready", "127.0.0.1:32103");
  argv.insert(argv.end(), {"--routes", "10.9.0.0/16"});  // after 10.0.0.0/8, which the fixture's strell holds
  Process ready(argv, {{"NOTIFY_SOCKET", notify.Path()}});
  ASSERT_EQ(notify.Next(), "READY=1") << ready.Stderr();
  Process routes({"/usr/sbin/ip", "-n", cli, "route", "show", "10.9.0.0/16"});
  ASSERT_EQ(routes.Wait(), 0);
  EXPECT_NE(routes.Stdout().find("dev strell-ready"), std::string::npos) << routes.Stdout() << ready.Stderr();
}

// The global-mode service's way: strell as an unprivileged user holding only CAP_NET_ADMIN, as an ambient
// capability that also reaches the ip commands it runs.
class GlobalModeWithAmbientCapability : public GlobalMode {
 protected:
  std::vector<std::string> clientWrapper() override { return asNobody("+net_admin"); }
  // Runs as nobody with the capabilities `caps` (setpriv's form). Debian's udev rules make /dev/net/tun 0666, so
  // that the capability is all a user needs; here it is root's alone, so a node of that mode is mounted over it
  // in the mount namespace ip netns exec gives the client.
  std::vector<std::string> asNobody(const std::string& caps) {
    std::string node = dir + "/tun";
    if (::access(node.c_str(), F_OK) != 0) {
      EXPECT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(10, 200)), 0) << std::strerror(errno);
      ::chmod(node.c_str(), 0666);
    }
    return {"/bin/sh",
            "-c",
            "mount --bind \"$0\" /dev/net/tun && exec \"$@\"",
            node,
            "/usr/bin/setpriv",
            "--reuid=65534",
            "--regid=65534",
            "--clear-groups",
            "--inh-caps=" + caps,
            "--ambient-caps=" + caps,
            "--bounding-set=-all," + caps};
  }
};

TEST_F(GlobalModeWithAmbientCapability, UnprivilegedUserRelaysThroughTheAdapter) {
  std::ifstream status("/proc/" + std::to_string(client->Pid()) + "/status");
  std::string line;
  while (std::getline(status, line) && line.rfind("Uid:", 0) != 0) {
  }
  EXPECT_EQ(line.substr(0, 10), "Uid:\t65534") << line;
  EXPECT_EQ(curl({"http://10.1.2.3/"}), "hello through the tunnel\n") << client->Stderr();
  // Every ip command took effect: none logged a failure.
  EXPECT_TRUE(client->StderrLines("failed").empty()) << client->Stderr();
}

TEST_F(GlobalModeWithAmbientCapability, WithoutTheCapabilityItSaysWhatIsMissing) {
  Process bare(globalStrell(asNobody("-net_admin"), "strell-bare", "127.0.0.1:32102"));
  EXPECT_EQ(bare.Wait(10s), 1) << bare.Stderr();
  EXPECT_TRUE(bare.WaitForStderr("global mode needs CAP_NET_ADMIN", 1s)) << bare.Stderr();
}

}  // namespace
