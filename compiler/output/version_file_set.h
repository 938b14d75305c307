#ifndef VELORIN_OUTPUT_VERSION_FILE_SET_H
#define VELORIN_OUTPUT_VERSION_FILE_SET_H

#include <string>

// The names of the seven files generated for one version, all formed from
// the version's file base.
struct versionFileSet {
    std::string header;        // <base>.h
    std::string server;        // <base>_svc.c
    std::string xdr;           // <base>_xdr.c
    std::string client;        // <base>_cln.c
    std::string classHeader;   // <base>Client.hpp
    std::string classSource;   // <base>Client.cpp
    std::string implTemplate;  // <base>_impl_tmp.c

    static versionFileSet forBase(const std::string& base);
};

#endif
