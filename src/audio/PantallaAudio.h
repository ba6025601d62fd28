#pragma once

#include <QString>

class QObject;
class TIntegerList;
class TKvnDXPlayer;

// What the player drives on its bound display (TKvnAudioProgress), so that the player itself
// needs no widget. Every call is made on the user-interface thread.
class PantallaAudio {
public:
  virtual ~PantallaAudio() = default;
  virtual QObject *ObjetoPantalla() = 0;
  virtual TKvnDXPlayer *ReproductorEnlazado() const = 0;
  // The display's side of the link; the player calls it when it binds or unbinds.
  virtual void EnlazaReproductor(TKvnDXPlayer *reproductor) = 0;

  virtual void AsignaDuracion(double segundos) = 0;
  virtual void AsignaPosicion(double segundos) = 0;
  virtual void AsignaTitulo(const QString &texto) = 0;
  virtual void AsignaInterprete(const QString &texto) = 0;
  virtual void AsignaAutor(const QString &texto) = 0;
  virtual void AsignaCodigo(const QString &texto) = 0;
  virtual void AsignaCue(double segundos) = 0;
  virtual void AsignaIntro(double segundos) = 0;
  virtual void AsignaFadeTimeMS(int ms) = 0;
  virtual bool MuestraNiveles() const = 0;
  virtual void AsignaNivelIzquierdo(int valor) = 0;
  virtual void AsignaNivelDerecho(int valor) = 0;
  virtual TIntegerList &MuestrasOnda() = 0;
};

// A level meter (TKvnLevel) the player drives with one channel's level.
class MedidorNivel {
public:
  virtual ~MedidorNivel() = default;
  virtual QObject *ObjetoMedidor() = 0;
  virtual int ValorMinimo() const = 0;
  virtual void AsignaNivel(int valor) = 0;
};
