// net-snmp's library set up for a benchmark run: it reads no configuration
// and keeps no state, its config, persistent and MIB directories pointing
// into a temporary directory that is removed at the end. Include net-snmp's
// headers before this one (and before vantsnmp.h; see netsnmp_bench.cpp).
#ifndef VANTSNMP_BENCH_NETSNMP_LIBRARY_H
#define VANTSNMP_BENCH_NETSNMP_LIBRARY_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vsnmp::bench {

// Keeps net-snmp away from the user's and the system's files for the run.
class NetSnmpLibrary {
 public:
  explicit NetSnmpLibrary(const char* name = "netsnmp_bench") : name_(name) {
    char pattern[] = "/tmp/netsnmp_bench.XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir_ = pattern;
    // Set before init_snmp, which reads them; an empty MIB list in an empty
    // directory loads no MIB files.
    setenv("SNMPCONFPATH", dir_.c_str(), 1);
    setenv("SNMP_PERSISTENT_DIR", dir_.c_str(), 1);
    setenv("MIBDIRS", dir_.c_str(), 1);
    setenv("MIBS", "", 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, dir_.c_str());
    init_snmp(name_.c_str());
    // Its default, stated so that the output of snmp_build is where we read
    // it: at the end of the buffer.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE, 1);
  }
  ~NetSnmpLibrary() {
    snmp_shutdown(name_.c_str());
    std::error_code ignored;
    if (!dir_.empty()) {
      for (auto it = std::filesystem::recursive_directory_iterator(dir_, ignored);
           it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::printf("net-snmp wrote %s (removed with its temporary directory)\n",
                    it->path().c_str());
      }
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  NetSnmpLibrary(const NetSnmpLibrary&) = delete;
  NetSnmpLibrary& operator=(const NetSnmpLibrary&) = delete;

 private:
  std::string name_;
  std::string dir_ = "/nonexistent";
};

}  // namespace vsnmp::bench

#endif  // VANTSNMP_BENCH_NETSNMP_LIBRARY_H
