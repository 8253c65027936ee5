#pragma once

class PhoneSettings;
class QGroupBox;
class QWidget;

// The settings screen's "手机抢答" box: the switch, the port, the network address the phones
// reach the program on (all of them by default) and the round-trip bound. Every change is
// kept in data/phone.txt at once.
QGroupBox *makePhoneGroup(PhoneSettings &settings, QWidget *parent);
