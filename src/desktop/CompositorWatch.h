#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

// Tells when a compositing manager starts or stops on the X server Qt talks to (it owns the
// _NET_WM_CM_S<screen> selection while it runs), so windows that rely on transparency can adapt.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit CompositorWatch(QObject *parent = nullptr);
    ~CompositorWatch() override;

signals:
    void changed(bool compositing);

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    uint32_t m_selection = 0;
    uint8_t m_firstEvent = 0;
};
