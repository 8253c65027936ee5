#include "setup/phonegroup.h"

#include "show/phonesettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QSpinBox>

QGroupBox *makePhoneGroup(PhoneSettings &settings, QWidget *parent)
{
    auto *group = new QGroupBox(QCoreApplication::translate("PhoneGroup", "手机抢答"), parent);
    group->setObjectName(QStringLiteral("phoneGroup"));
    auto *on = new QCheckBox(
        QCoreApplication::translate("PhoneGroup", "允许选手用手机抢答（同一网络）"), group);
    on->setObjectName(QStringLiteral("phoneOn"));
    on->setChecked(settings.on());
    auto *port = new QSpinBox(group);
    port->setObjectName(QStringLiteral("phonePort"));
    port->setRange(1024, 65535);
    port->setValue(settings.port());
    auto *address = new QComboBox(group);
    address->setObjectName(QStringLiteral("phoneInterface"));
    address->addItem(QCoreApplication::translate("PhoneGroup", "全部"), QString());
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            address->addItem(a.toString(), a.toString());
    if (!settings.interfaceAddress().isEmpty()) {
        if (address->findData(settings.interfaceAddress()) < 0)
            address->addItem(settings.interfaceAddress(), settings.interfaceAddress());
        address->setCurrentIndex(address->findData(settings.interfaceAddress()));
    }
    auto *bound = new QSpinBox(group);
    bound->setObjectName(QStringLiteral("phoneBound"));
    bound->setRange(10, 2000);
    bound->setValue(settings.roundTripBoundMs());

    auto *grid = new QGridLayout(group);
    grid->addWidget(on, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QCoreApplication::translate("PhoneGroup", "端口："), group), 1, 0,
                    Qt::AlignRight);
    grid->addWidget(port, 1, 1);
    grid->addWidget(new QLabel(QCoreApplication::translate("PhoneGroup", "网络地址："), group), 2,
                    0, Qt::AlignRight);
    grid->addWidget(address, 2, 1);
    grid->addWidget(new QLabel(QCoreApplication::translate("PhoneGroup", "往返上限："), group), 3,
                    0, Qt::AlignRight);
    grid->addWidget(bound, 3, 1);
    grid->addWidget(new QLabel(QCoreApplication::translate("PhoneGroup", "毫秒"), group), 3, 2);

    auto keep = [&settings] { settings.save(); };
    QObject::connect(on, &QCheckBox::toggled, group, [&settings, keep](bool checked) {
        settings.setOn(checked);
        keep();
    });
    QObject::connect(port, &QSpinBox::editingFinished, group, [&settings, port, keep] {
        settings.setPort(port->value());
        keep();
    });
    QObject::connect(address, &QComboBox::activated, group, [&settings, address, keep] {
        settings.setInterfaceAddress(address->currentData().toString());
        keep();
    });
    QObject::connect(bound, &QSpinBox::editingFinished, group, [&settings, bound, keep] {
        settings.setRoundTripBoundMs(bound->value());
        keep();
    });
    // The command line or another screen changed them: show what holds.
    QObject::connect(&settings, &PhoneSettings::changed, group, [&settings, on, port, bound] {
        const QSignalBlocker b1(on), b2(port), b3(bound);
        on->setChecked(settings.on());
        port->setValue(settings.port());
        bound->setValue(settings.roundTripBoundMs());
    });
    return group;
}
