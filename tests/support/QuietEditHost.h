#pragma once
// The toolbar as the edit commands see it, doing nothing: for tests of
// commands whose effect on the files is the point. Registered for its
// lifetime; a test that records a call overrides that one.

#include "app/Korvane2_edit.h"

namespace kvtest {

class QuietEditHost : public Korvane2::EditHost {
  public:
    QuietEditHost() { Korvane2::setEditHost(this); }
    ~QuietEditHost() override { Korvane2::setEditHost(nullptr); }
    QuietEditHost(const QuietEditHost &) = delete;
    QuietEditHost &operator=(const QuietEditHost &) = delete;
    void FocusToolbar() override {}
    void RestoreFromTaskbar() override {}
    // As a toolbar whose write went through.
    bool DeletePasteSB(const QString &, int16_t) override { return true; }
    void SetPicture1() override {}
    void DoSingleButtons() override {}
    void AdjustSingleButtons() override {}
    void AdjustToolbarPosition() override {}
    void ShowToolbar() override {}
    void ResetPicture1() override {}
    void InitNewButtons() override {}
    void RefreshMenu(const QString &) override {}
    void RemoveQMenu(const QString &) override {}
};

} // namespace kvtest
