#pragma once

#include "roomplan/bpconf.h"

#include <QDialog>
#include <QList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TColorSwatch;

// "Einstellungen des Belegungsplans": the user's plan display settings, page by page. OK stores
// them; "Zurücksetzen" removes what the page in front stores. Closing, however it ends, tells
// every plan window that the settings changed.
class TDlgBPlanConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgBPlanConfig(QWidget *owner = nullptr);
    ~TDlgBPlanConfig() override;

    void done(int result) override;

    // Where the colour picker keeps the user's custom colours.
    static const QString ColorDialogKey;

    // What a colour button does for the active swatch; public for the tests, which stand in for
    // the picker.
    enum class TColorPart { Text, Rahmen, Hintergrund };
    void ApplyColor(TColorPart part, const QColor &color);

private:
    void FillControls();
    void ChooseSwatch(TColorSwatch *swatch);
    void PickColor(TColorPart part);
    void ReadTimeSet();
    void WriteTimeSet();
    void ReadScaleSet();
    void WriteScaleSet(bool fontChanged);
    void EnableKategorie();
    void Reset();
    void Store();
    TBPConfTimeSet *CurrentTimeSet();
    TBPConfScaleSet *CurrentScaleSet();
    void RepaintAreaSwatches();

    QTabWidget *m_pages = nullptr;
    // " Beschriftungen "
    QCheckBox *cbKurzBez = nullptr;
    QCheckBox *cbKategorie = nullptr;
    QRadioButton *rbKundeGast = nullptr;
    QRadioButton *rbGastKunde = nullptr;
    QCheckBox *cbMausMarker = nullptr;
    // " Farben "
    QList<TColorSwatch *> m_objectSwatches; // " Skala " and " Reservierung "
    QList<TColorSwatch *> m_areaSwatches; // " Allgemein "
    TColorSwatch *m_active = nullptr;
    QPushButton *btnText = nullptr;
    QPushButton *btnRahmen = nullptr;
    QPushButton *btnHintergrund = nullptr;
    // " Zeiträume "
    QListWidget *lbZeitraum = nullptr;
    QSpinBox *seTageZurueck = nullptr;
    QSpinBox *seMonateZurueck = nullptr;
    // " Skalierung "
    QButtonGroup *m_scaleGroup = nullptr;
    QSpinBox *seZeilenhoehe = nullptr;
    QSpinBox *seSchriftgroesse = nullptr;
    // " Filter "
    QCheckBox *cbAlleZimmer = nullptr;
    QComboBox *cbNurKategorie = nullptr;
    QListWidget *lbSortierung = nullptr;

    TBPConfColorSets ColorSetBuffer;
    TBPConfScaleSets ScaleSetBuffer;
    TBPConfTimeSets TimeSetBuffer;
    bool m_filling = false;
};
