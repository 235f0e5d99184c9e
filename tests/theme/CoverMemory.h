#pragma once

#include "PngBytes.h"
#include "TlsServer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <functional>

// The Quillo module's type registration, generated into the library; naming it links it in.
void qml_register_types_Quillo();

// Shows art from many distinct URLs in turn in one 48-point Cover, as a long listening session
// does, and reads the process's resident memory along the way.
namespace CoverMemory {

// Resident memory of this process in KiB, from /proc.
inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A side × side PNG in the n-th of many colours, with a frame.
inline QByteArray art(int n, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 200, 200));
    QPainter painter(&image);
    painter.fillRect(side / 4, side / 4, side / 2, side / 2, QColor::fromHsv((n * 91) % 360, 160, 120));
    painter.end();
    return pngBytes(image);
}

// Shows /art/0.png, /art/1.png, ... (each side × side) in turn, waiting for each to be on show,
// and gives the resident memory after each count in checkpoints; an empty list on failure.
inline QList<long> residentWhileShowing(int side, QList<int> checkpoints)
{
    [[maybe_unused]] volatile auto registration = &qml_register_types_Quillo;
    TlsServer server;
    server.trustInThisProcess();
    server.setHandler([side](const HttpRequest &request) -> HttpReply {
        if (!request.path.startsWith("/art/"))
            return {404, "not found", "text/plain"};
        return {200, art(request.path.mid(5).toInt(), side), "image/png"};
    });

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport Quillo\nCover { width: 48; height: 48 }", QUrl());
    QQuickItem *cover = qobject_cast<QQuickItem *>(component.create());
    if (!cover)
        return {};
    cover->setParentItem(view.contentItem());
    view.resize(64, 64);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return {};

    QList<long> readings;
    const int last = checkpoints.isEmpty() ? 0 : checkpoints.last();
    for (int n = 0; n < last; ++n) {
        cover->setProperty("url", server.baseUrl().toString() + QStringLiteral("/art/%1.png").arg(n));
        if (!QTest::qWaitFor([&] { return cover->property("showsArt").toBool(); }, 10000))
            return {};
        QTest::qWait(20); // drawn
        if (checkpoints.contains(n + 1))
            readings.append(residentKiB());
    }
    delete cover;
    return readings;
}

} // namespace CoverMemory
