#pragma once

// The margin of seconds put before and after every clip: one rule for the window, the ini
// file, the command line and the batch. A negative margin would cut the event short, and a
// huge one overflows the clip's times.
inline constexpr int kMargenMinimo = 0;
inline constexpr int kMargenMaximo = 3600;
inline constexpr int kMargenPorOmision = 40;

inline bool MargenValido(long long segundos) {
  return segundos >= kMargenMinimo && segundos <= kMargenMaximo;
}
