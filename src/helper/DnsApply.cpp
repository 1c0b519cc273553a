/*
 * Applies the DNS plan on this machine and undoes it. applyDns first calls restoreDns, so at most
 * one change is ever applied. For the file method it then copies the current resolver file to a
 * backup. It records the method, the device and whether the file existed in a state file, and only
 * then runs resolvectl or resolvconf or rewrites the file. restoreDns reads that state back,
 * reverses what the recorded method did, and deletes the state file last, so a failed restore
 * leaves it in place for another attempt.
 */
#include "helper/DnsApply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/RunCommand.h"
#include "platform/UniqueFd.h"

namespace velmora::helper {

namespace {

using namespace std::chrono_literals;

// The presence of this file is what marks a change as applied; restoreDns does nothing without it.
std::string statePath(const DnsConfig& c) { return c.stateDirectory + "/dns.state"; }
// Holds the resolver file's content from before the file method overwrote it.
std::string backupPath(const DnsConfig& c) { return c.stateDirectory + "/resolv.conf.saved"; }

// Returns false only when the file cannot be opened; applyDns and restoreDns both treat that as
// the file being absent.
bool readWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Writes in place (truncate, write, fsync) rather than renaming: /etc/resolv.conf may be a
// bind mount (as `ip netns exec` makes it) or a link that must stay one.
bool writeInPlace(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
  // O_TRUNC empties the target before the first byte is written, so a failure in the loop leaves
  // it short or empty; the mode only applies when the file is created.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    // A short write advances done and loops for the rest; EINTR is retried, and zero or any other
    // negative result ends with strerror(errno) in error.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd.get());
  return true;
}

// Written to a .tmp name and renamed, so a reader sees either no state or a whole one, e.g.
// "method file\ndevice tun0\nexisted 1\n"; when rename fails, the comma expression stores strerror
// in error and yields false.
bool writeState(const DnsConfig& c, DnsMethod method, const std::string& device, bool existed, std::string& error) {
  std::string text = std::string("method ") + dnsMethodName(method) + "\ndevice " + device + "\nexisted " +
                     (existed ? "1" : "0") + "\n";
  return writeInPlace(statePath(c) + ".tmp", text, 0600, error) &&
         (::rename((statePath(c) + ".tmp").c_str(), statePath(c).c_str()) == 0 ||
          (error = std::strerror(errno), false));
}

// Every command runs even after an earlier one fails; any non-zero status clears ok, each gets the
// same standard input, a ten-second limit and a fresh minimal environment.
void runAll(const std::vector<Command>& commands, const std::string& input, DnsOutcome& outcome) {
  for (const Command& command : commands) {
    const std::vector<std::string> env = minimalEnvironment();
    const CommandResult r = runCommand(command, input, 10s, &env);
    outcome.log += "velmora-dns: " + describe(command, r);
    if (r.status != 0) outcome.ok = false;
  }
}

}  // namespace

// Probes the filesystem on every call; applyDns uses the result only when config.method is empty.
ResolverFacts detectResolverFacts() {
  ResolverFacts facts;
  struct stat st {};
  facts.resolvedRunning = ::stat("/run/systemd/resolve/io.systemd.Resolve", &st) == 0 && S_ISSOCK(st.st_mode) &&
                          !findSystemProgram("resolvectl").empty();
  facts.resolvconfInstalled = !findSystemProgram("resolvconf").empty() && ::stat("/run/resolvconf", &st) == 0 &&
                              S_ISDIR(st.st_mode);
  return facts;
}

DnsOutcome applyDns(const DnsConfig& config, const std::string& device, const DnsSettings& settings) {
  // Restoring first undoes a change left by an earlier up, so changes never stack; the restore's
  // log lines open this outcome.
  DnsOutcome outcome = restoreDns(config);
  // With no servers no state file is written, but any earlier change has already been restored
  // above.
  if (settings.empty()) {
    outcome.log += "velmora-dns: no name server pushed; the resolver is left as it is\n";
    return outcome;
  }
  // The device goes into command lines and the whitespace-separated state file, so only names of
  // the checked shape are accepted.
  if (!isDeviceName(device)) {
    outcome.ok = false;
    outcome.log += "velmora-dns: refusing the device name \"" + device + "\"\n";
    return outcome;
  }
  const DnsMethod method = config.method ? *config.method : chooseDnsMethod(detectResolverFacts());
  ::mkdir(config.stateDirectory.c_str(), 0755);
  std::string error;
  bool existed = true;
  if (method == DnsMethod::File) {
    std::string saved;
    // existed records whether a resolver file was there; when none was, no backup is written, and
    // restoreDns deletes the file instead of restoring it.
    existed = readWhole(config.resolvConfPath, saved);
    if (existed && !writeInPlace(backupPath(config), saved, 0600, error)) {
      outcome.ok = false;
      outcome.log += "velmora-dns: cannot save the resolver: " + error + "\n";
      return outcome;
    }
  }
  // The state is written before anything changes, so a crash in between still restores.
  if (!writeState(config, method, device, existed, error)) {
    outcome.ok = false;
    outcome.log += "velmora-dns: cannot write the state: " + error + "\n";
    return outcome;
  }
  // A failure below clears ok, but the state is already written, so restoreDns still runs the
  // matching down step.
  switch (method) {
    case DnsMethod::Resolved:
      runAll(resolvedUpCommands(device, settings), "", outcome);
      break;
    case DnsMethod::Resolvconf:
      runAll({resolvconfUpCommand(device)}, resolvConfText(settings), outcome);
      break;
    case DnsMethod::File:
      if (!writeInPlace(config.resolvConfPath, resolvConfText(settings), 0644, error)) {
        outcome.ok = false;
        outcome.log += "velmora-dns: " + error + "\n";
      }
      break;
  }
  outcome.log += std::string("velmora-dns: name servers of ") + device + " applied (" + dnsMethodName(method) + ")\n";
  return outcome;
}

DnsOutcome restoreDns(const DnsConfig& config) {
  DnsOutcome outcome;
  std::string state;
  // No state file means nothing is applied: an ok outcome with an empty log.
  if (!readWhole(statePath(config), state)) return outcome;
  DnsMethod method = DnsMethod::File;
  std::string device;
  bool existed = true;
  std::istringstream lines(state);
  std::string key, value;
  // Reads whitespace-separated key/value pairs; unknown keys are ignored, an unknown method name
  // leaves File, and a missing existed counts as true.
  while (lines >> key >> value) {
    if (key == "method") parseDnsMethod(value, method);
    if (key == "device") device = value;
    if (key == "existed") existed = value == "1";
  }
  std::string error;
  switch (method) {
    case DnsMethod::Resolved:
      // With a device name of the wrong shape the down command is skipped, yet the state file is
      // still removed below.
      if (isDeviceName(device)) runAll(resolvedDownCommands(device), "", outcome);
      break;
    case DnsMethod::Resolvconf:
      if (isDeviceName(device)) runAll({resolvconfDownCommand(device)}, "", outcome);
      break;
    case DnsMethod::File: {
      std::string saved;
      // existed 0 means applyDns created the file, so it is removed rather than restored.
      if (!existed) {
        ::unlink(config.resolvConfPath.c_str());
      } else if (!readWhole(backupPath(config), saved) ||
                 !writeInPlace(config.resolvConfPath, saved, 0644, error)) {
        outcome.ok = false;
        outcome.log += "velmora-dns: cannot restore " + config.resolvConfPath + ": " + error + "\n";
        return outcome;  // the state stays, so a later restore tries again
      }
      ::unlink(backupPath(config).c_str());
      break;
    }
  }
  ::unlink(statePath(config).c_str());
  outcome.log += std::string("velmora-dns: resolver restored (") + dnsMethodName(method) + ")\n";
  return outcome;
}

}  // namespace velmora::helper
