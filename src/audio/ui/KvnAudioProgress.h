/*
 * Holds the display's state as plain fields with two kinds of writers: the owner, through the set
 * functions, and the bound player, through the PantallaAudio overrides. Both end in the same
 * fields, which the painting functions read on the next repaint. Times are in seconds unless the
 * name says MS. The virtual functions let a subclass change the bar's width, the captions' offset,
 * the frame and the level background without replacing paintEvent.
 */
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "audio/IntegerList.h"
#include "audio/PantallaAudio.h"

#include "audio/KvnDXPlayer.h"

// Chooses the time caption: what is left or what has been played.
enum class TTimeleftStyle { tsShowRemaining, tsShowPlayed };
// Bits of one mask, joined with | and tested with &. A plain enum, so that they convert to int
// without a cast.
enum TVisibleElement {
  veIntro = 0x1,
  veCue = 0x2,
  veTimeLeft = 0x4,
  veIntroTimeLeft = 0x8,
  veCueTime = 0x10,
  veLevels = 0x20
};
// asSingle joins performer and title in one row; asMulti gives each its own.
enum class TAudioProgressStyle { asSingle, asMulti };

// What a bound player plays: a progress bar with intro and cue areas, captions with performer,
// title and time, fade and cue-in markers, the wave outline and two level bars at the right.
// A click can move the playback position (left: there; right: half a second before the cue).
class TKvnAudioProgress : public QWidget, public PantallaAudio {
  Q_OBJECT

public:
  explicit TKvnAudioProgress(QWidget *parent = nullptr);
  ~TKvnAudioProgress() override;

  // Published properties: plain values; setters repaint.
  TTimeleftStyle TimeleftStyle() const { return timeleftStyle_; }
  void setTimeleftStyle(TTimeleftStyle v) {
    timeleftStyle_ = v;
    update();
  }
  // Added to the played time: a clock time, in milliseconds of the day.
  qint64 TimeleftOffsetMs() const { return timeleftOffsetMs_; }
  // For a recording that starts at 10:00:00 the offset is 36000000, so 90 s played stands for
  // 10:01:30.
  void setTimeleftOffsetMs(qint64 v) {
    timeleftOffsetMs_ = v;
    update();
  }
  bool AllowChangePosition() const { return allowChangePosition_; }
  void setAllowChangePosition(bool v) { allowChangePosition_ = v; }
  Qt::KeyboardModifiers ChangePositionShiftButtons() const { return shiftButtons_; }
  // Keys that must be held for a click to count; Qt::NoModifier lets plain clicks through.
  void setChangePositionShiftButtons(Qt::KeyboardModifiers v) { shiftButtons_ = v; }
  QColor Color() const { return color_; }
  void setColor(const QColor &c) {
    color_ = c;
    update();
  }
  void setCueColor(const QColor &c) {
    cueColor_ = c;
    update();
  }
  void setIntroColor(const QColor &c) {
    introColor_ = c;
    update();
  }
  void setProgressColor(const QColor &c) {
    progressColor_ = c;
    update();
  }
  TAudioProgressStyle Style() const { return style_; }
  void setStyle(TAudioProgressStyle v) { style_ = v; }
  int VisibleElements() const { return visibles_; }
  // Replaces the whole mask. To switch one element, combine its bit with VisibleElements(). The
  // veLevels bit also changes ProgressWidth, and with it the place of everything in the bar.
  void setVisibleElements(int v) {
    visibles_ = v;
    update();
  }
  void setLevelBackgroundColor(const QColor &c) {
    levelBackground_ = c;
    update();
  }
  int MaxLevelValue() const { return maxLevel_; }
  // Lower and upper limits clamp the levels as they arrive, so a level already stored meets a new
  // limit at its next update.
  void setMaxLevelValue(int v);
  int MinLevelValue() const { return minLevel_; }
  void setMinLevelValue(int v);
  void setHiLevelColor(const QColor &c);
  void setMidLevelColor(const QColor &c);
  void setLowLevelColor(const QColor &c);
  void setHiLevelPercent(int v);
  void setMidLevelPercent(int v);
  int LevelsWidth() const { return levelsWidth_; }
  // Width of one level bar. The space comes out of the progress bar, through ProgressWidth.
  void setLevelsWidth(int v) {
    levelsWidth_ = v;
    update();
  }
  bool ShowWave() const { return showWave_; }
  virtual void setShowWave(bool v);
  void setLevelBorder(bool v) {
    levelBorder_ = v;
    update();
  }
  void setWaveColor(const QColor &c) {
    waveColor_ = c;
    update();
  }
  // The list itself, not a copy. Its OnChange belongs to this class: replacing it would leave an
  // outdated reduced wave on screen.
  TIntegerList &WaveSamples() { return waveSamples_; }
  void setWaveSamples(const TIntegerList &l);
  bool Ctl3D() const { return ctl3D_; }
  void setCtl3D(bool v) {
    ctl3D_ = v;
    update();
  }
  int FadeTimeMS() const { return fadeTimeMS_; }
  // Milliseconds; anything below 1 is kept as 0.
  void setFadeTimeMS(int v);
  void setPaintFadeTime(bool v) {
    paintFadeTime_ = v;
    update();
  }
  void setPaintCueIn(bool v) {
    paintCueIn_ = v;
    update();
  }
  TKvnDXPlayer *Player() const { return player_; }
  // Links both sides, and unlinks the previous player; null only unlinks.
  virtual void setPlayer(TKvnDXPlayer *p);
  bool ShowAudioLevel() const { return visibles_ & veLevels; }

  // What the player sets.
  double Duration() const { return duration_; }
  double Position() const { return position_; }
  double Cue() const { return cue_; }
  QString CueCaption() const { return cueCaption_; }
  double Intro() const { return intro_; }
  // Refreshed with each position, not when the intro itself is set.
  double IntroLeft() const { return introLeft_; }
  QString Title() const { return title_; }
  QString Performer() const { return performer_; }
  int LeftLevelValue() const { return leftLevel_; }
  int RightLevelValue() const { return rightLevel_; }
  // Right end of the progress fill in pixels, as of the last position received.
  int PositionX() const { return positionX_; }
  // Width left for the bar beside the level bars. Areas, markers, captions and clicks are all
  // measured against it, so an override moves them together.
  virtual int ProgressWidth() const;
  // Pixels added to the x of every caption after it has been centred or aligned.
  virtual int CaptionOffset() const { return 0; }
  // The caption row 1 text (performer and title) and the time text as they would be painted.
  QString TextoFila1() const;
  QString TextoTiempo() const;
  // Empty until a wave has been painted, and again after each change of the samples.
  const TIntegerList &DisplaySamples() const { return displaySamples_; }

  // May take over a positioning click (Handled := true).
  std::function<void(TKvnAudioProgress *, double actual, double nueva, double duracion,
                     Qt::MouseButton boton, bool &handled)>
      OnClickToPosition;

  // PantallaAudio
  QObject *ObjetoPantalla() override { return this; }
  TKvnDXPlayer *ReproductorEnlazado() const override { return player_; }
  // Goes through the virtual setPlayer, so a link made from the player's side follows the same
  // path.
  void EnlazaReproductor(TKvnDXPlayer *r) override { setPlayer(r); }
  void AsignaDuracion(double s) override;
  void AsignaPosicion(double s) override;
  void AsignaTitulo(const QString &t) override;
  void AsignaInterprete(const QString &t) override;
  void AsignaAutor(const QString &t) override;
  void AsignaCodigo(const QString &t) override;
  void AsignaCue(double s) override;
  void AsignaIntro(double s) override;
  void AsignaFadeTimeMS(int ms) override { setFadeTimeMS(ms); }
  bool MuestraNiveles() const override { return ShowAudioLevel(); }
  void AsignaNivelIzquierdo(int v) override;
  void AsignaNivelDerecho(int v) override;
  // The same list as WaveSamples(), so samples written by the player reach the OnChange handler
  // too.
  TIntegerList &MuestrasOnda() override { return waveSamples_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  // Called by paintEvent after the captions and before the level bars, followed by
  // PaintLevelBackground.
  virtual void PaintFrame(QPainter &p);
  virtual void PaintLevelBackground(QPainter &p);

private:
  void PintaOnda(QPainter &p, int pw);
  void PintaNivel(QPainter &p, int x, int valor);
  // Left edge of the cue area for a bar pw wide; the fade line starts there too.
  int CueX(int pw) const;

  TTimeleftStyle timeleftStyle_ = TTimeleftStyle::tsShowRemaining;
  qint64 timeleftOffsetMs_ = 0;
  bool allowChangePosition_ = true;
  // By default only a click with Ctrl held moves the position.
  Qt::KeyboardModifiers shiftButtons_ = Qt::ControlModifier;
  // The three areas share one grey, so intro and cue stay invisible until they get their own
  // colours.
  QColor color_{0xC0, 0xC0, 0xC0}, cueColor_{0xC0, 0xC0, 0xC0}, introColor_{0xC0, 0xC0, 0xC0};
  QColor progressColor_ = Qt::green;
  TAudioProgressStyle style_ = TAudioProgressStyle::asMulti;
  // Adds up to 0xF: the cue time and the level bars start hidden.
  int visibles_ = veIntro | veCue | veTimeLeft | veIntroTimeLeft;
  QColor levelBackground_ = Qt::black;
  int maxLevel_ = 90, minLevel_ = 0;
  QColor hiColor_ = Qt::red, lowColor_ = Qt::green, midColor_ = Qt::yellow;
  int hiPercent_ = 25, midPercent_ = 10;
  int levelsWidth_ = 10;
  bool showWave_ = false;
  bool levelBorder_ = true;
  QColor waveColor_ = Qt::blue;
  TIntegerList waveSamples_;
  // One value for each pixel column of the bar. PintaOnda compares its count with the width to
  // know whether it is still valid.
  TIntegerList displaySamples_;
  // Highest value in displaySamples_, renewed together with it; it scales the wave.
  int displayMax_ = 0;
  // True while PintaOnda runs, so that a nested paint skips the wave.
  bool pintandoOnda_ = false;
  bool ctl3D_ = true;
  int fadeTimeMS_ = 3000;
  bool paintFadeTime_ = true;
  bool paintCueIn_ = false;
  QColor cueInColor_ = Qt::red, fadeColor_ = Qt::red;
  // Turns null by itself when the player is destroyed, so the null checks before each use remain
  // valid.
  QPointer<TKvnDXPlayer> player_;

  // intro_ counts from the start of the audio, cue_ back from its end.
  double duration_ = 0, position_ = 0, cue_ = 0, intro_ = 0, introLeft_ = 0;
  QString cueCaption_, title_, performer_, author_, code_;
  int leftLevel_ = 0, rightLevel_ = 0;
  // The first column inside the 3D frame: the fill is empty there.
  int positionX_ = 2;
};
