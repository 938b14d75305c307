// The server start-up <prog>_<vers>_main and the C main that calls it: the
// programmer's optional initialisation functions around the registration of
// the transports TRANSPORT_PROTOCOL asks for, then the runtime's main loop.
#include <iostream>
#include <string>

#include "generate/codegen_support.h"
#include "generate/procedure_steps.h"
#include "model/rpc_program.h"
#include "output/emit.h"
#include "output/output_files.h"

namespace {

// <prog>_<vers>_main and, unless GEN_MAIN_FUNC is "false", the C main.
const char* const kServerMain = R"C($prototype {
	int sock = RPC_ANYSOCK;

	int fork_connect = 0;
	int exit_idle = 1;
$initBefore
$pmapUnset	vl_serv_init();

$registrations$initAfter
$forkConnect	vl_serv_mainloop(tcp_master, udp_master, fork_connect, exit_idle);
}

$main)C";

// Each call sits in a block of its own, so its local declaration of the function reaches no
// further than the call; the function receives main's argc and argv as the start-up function does.
const char* const kInitCall = R"C(	{
	void $function(int, char**);

	$function(argc, argv);
	}
)C";

// Written only when NO_PMAP_REGISTER is not "true"; it precedes vl_serv_init and the
// registrations, so any port mapper entry of this program and version is removed before new ones
// are made.
const char* const kPmapUnset = R"C(	if(sock!=0)
		pmap_unset($program, $version);

)C";

// A failed registration ends the server through server_exit(1), so a later transport is never
// registered.
const char* const kTransportRegistration = R"C($socket	if(!$register(sock, 0, 0, $protocolMacro))
		server_exit(1);
	server_msg("$label server registered.\n");
)C";

// The C main that only forwards its arguments to <prog>_<vers>_main.
const char* const kMain = R"C(int	main(int argc, char**argv){
			$serverMain(argc, argv);
			return 0;
}

)C";

// A call of a programmer's function named by a property, declared in a
// block of its own.
std::string initCall(const std::string& function)
{
    // An unset property gives an empty value and so no call; the placeholder's line in the
    // template then stays blank.
    if (function.empty())
        return "";
    return fillTemplate(kInitCall, {{"function", function}});
}

std::string transportRegistration(const rpcVersion* version, const std::string& port,
                                  const char* protocol, const char* protocolMacro,
                                  const char* label)
{
    // With SERVER_PORT 2000 the TCP part opens with "sock = vl_serv_fd(2000, "tcp");"; without a
    // port sock keeps RPC_ANYSOCK for every transport.
    const std::string socket = port.empty()
                                   ? ""
                                   : fillTemplate("\tsock = vl_serv_fd($port, \"$protocol\");\n",
                                                  {{"port", port}, {"protocol", protocol}});
    return fillTemplate(kTransportRegistration, {{"socket", socket},
                                                 {"register", version->registerName()},
                                                 {"protocolMacro", protocolMacro},
                                                 {"label", label}});
}

}  // namespace

void emitServerMain(rpcVersion* version)
{
    const rpcProgram* program = version->program();
    const std::string transport = version->transport();
    const std::string port = version->propertyValue("SERVER_PORT");
    // Any transport other than "tcp_and_udp", "tcp" or "udp" leaves both flags 0, so no transport
    // is registered.
    const int withTcp = transport == "tcp_and_udp" || transport == "tcp";
    const int withUdp = transport == "tcp_and_udp" || transport == "udp";

    // No variable of the program number: nothing would read it.
    std::string registrations;
    // TCP is written before UDP, so with a port the UDP part reassigns sock after TCP has used it.
    if (withTcp)
        registrations += transportRegistration(version, port, "tcp", "IPPROTO_TCP", "TCP");
    if (withUdp)
        registrations += transportRegistration(version, port, "udp", "IPPROTO_UDP", "UDP");
    // A version without a program gives pmap_unset an empty program argument.
    const std::string pmapUnset =
        version->propertyValue("NO_PMAP_REGISTER") == "true"
            ? ""
            : fillTemplate(kPmapUnset, {{"program", program ? program->upperName() : ""},
                                        {"version", version->upperName()}});
    const std::string forkConnect =
        version->propertyValue("FORK_ON_CONNECTION") == "true" ? "\tfork_connect = 1;\n" : "";
    // Only the exact text "false" drops main; any other value, or none, keeps it.
    const std::string main = version->propertyValue("GEN_MAIN_FUNC") == "false"
                                 ? ""
                                 : fillTemplate(kMain, {{"serverMain", version->mainName()}});
    emit(serverOut,
         fillTemplate(kServerMain,
                      {{"prototype", version->mainPrototype()},
                       {"initBefore", initCall(version->propertyValue("INIT_BEFORE_REGISTER"))},
                       {"pmapUnset", pmapUnset},
                       {"registrations", registrations},
                       {"initAfter", initCall(version->propertyValue("INIT_AFTER_REGISTER"))},
                       {"forkConnect", forkConnect},
                       {"main", main}}));
}
