/*
 * Takes each on_ slot of an object in turn and searches the object and its descendants for a
 * sender and signal that fit its name, stopping at the first connection made.
 */
#include "ui/proppages/slot_connections.h"

#include <QMetaMethod>
#include <QObject>
#include <QSet>

void ConnectSlotsByNameOnce(QObject* object)
{
    if (object == nullptr) return;
    const QMetaObject* meta = object->metaObject();
    QList<QObject*> children = object->findChildren<QObject*>();
    children.prepend(object);
    QSet<QByteArray> connected;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod slot = meta->method(i);
        // moc lists a slot with default arguments again as a clone, which would connect twice.
        if (slot.methodType() != QMetaMethod::Slot || (slot.attributes() & QMetaMethod::Cloned) != 0) continue;
        const QByteArray name = slot.name();
        if (!name.startsWith("on_") || connected.contains(name)) continue;
        bool done = false;
        for (QObject* child : children) {
            const QByteArray prefix = "on_" + child->objectName().toLatin1() + '_';
            if (child->objectName().isEmpty() || !name.startsWith(prefix)) continue;
            // For a child named m_box, on_m_box_clicked leaves "clicked".
            const QByteArray signalName = name.mid(prefix.size());
            const QMetaObject* childMeta = child->metaObject();
            for (int k = 0; k < childMeta->methodCount() && !done; ++k) {
                const QMetaMethod signal = childMeta->method(k);
                if (signal.methodType() != QMetaMethod::Signal || signal.name() != signalName) continue;
                if (!QMetaObject::checkConnectArgs(signal, slot)) continue;
                done = static_cast<bool>(QObject::connect(child, signal, object, slot));
            }
            if (done) break;
        }
        // Only a successful connection claims the name, so a later overload still gets its turn
        // when an earlier one fits no signal.
        if (done) connected.insert(name);
    }
}
