// File permissions in tests that may run as root: root passes by every permission bit through its
// capabilities, so a test of what a process may not read or write gives those up while it runs. A
// process that is not root has none of them, and the permission bits alone decide: nothing to do.
#pragma once

#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvtest {

// This thread without the rights that pass by file permissions (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH, CAP_FOWNER) while the object lives; they come back with its end. Ok() is
// false where they could not be given up (the test then cannot show what it means to).
class WithoutFileRights {
 public:
  WithoutFileRights() {
    if (geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capget, &header, saved_) != 0) {
      ok_ = false;
      return;
    }
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      reduced[right / 32].effective &= ~(1u << (right % 32));
    ok_ = syscall(SYS_capset, &header, reduced) == 0;
    givenUp_ = ok_;
  }
  ~WithoutFileRights() {
    if (!givenUp_) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    syscall(SYS_capset, &header, saved_);
  }
  WithoutFileRights(const WithoutFileRights&) = delete;
  WithoutFileRights& operator=(const WithoutFileRights&) = delete;

  bool Ok() const { return ok_; }

 private:
  __user_cap_data_struct saved_[2]{};
  bool ok_ = true;
  bool givenUp_ = false;
};

// Programs this thread starts while the object lives run without root's capabilities
// (SECBIT_NOROOT: a program started by user 0 is given none), so permission bits hold for them.
class ProgramsWithoutRootRights {
 public:
  ProgramsWithoutRootRights() {
    if (geteuid() != 0) return;
    saved_ = prctl(PR_GET_SECUREBITS);
    set_ = saved_ >= 0 && prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(saved_) | SECBIT_NOROOT) == 0;
    // Without the right to change that, programs still start without the rights where the
    // process's bounding set has none of them left to give.
    ok_ = set_;
    if (!ok_) {
      ok_ = true;
      for (const int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        if (prctl(PR_CAPBSET_READ, right) != 0) ok_ = false;
    }
  }
  ~ProgramsWithoutRootRights() {
    if (set_) prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(saved_));
  }
  ProgramsWithoutRootRights(const ProgramsWithoutRootRights&) = delete;
  ProgramsWithoutRootRights& operator=(const ProgramsWithoutRootRights&) = delete;

  bool Ok() const { return ok_; }

 private:
  int saved_ = 0;
  bool ok_ = true;
  bool set_ = false;
};

}  // namespace kvtest
