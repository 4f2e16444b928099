// An entry for one IPv4 address: four fields of up to three digits between dots, framed as one
// edit. It exchanges the address as one 32-bit number with the first field in the most
// significant byte, as the settings document stores it; 0 is "no address" and shows empty.
//
// Typing moves on by itself: a third digit or a dot goes to the next field, Backspace in an
// empty field goes back. A field over 255 is cut to 255 as it is typed, and an empty field counts
// as 0 once another field holds a number.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

class QLineEdit;

class IpAddressEdit final : public QWidget {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    void SetAddress(uint32_t address);
    uint32_t Address() const;
    // No field holds a digit.
    bool IsBlank() const;
    // Every field holds a digit: an address typed only in part is neither blank nor complete.
    bool IsComplete() const;
    void Clear();
    QLineEdit* Field(int index) const { return m_fields.at(static_cast<size_t>(index)); }

signals:
    void AddressEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnEdited(int index);
    void FocusField(int index, bool atEnd);

    std::array<QLineEdit*, 4> m_fields{};
};
