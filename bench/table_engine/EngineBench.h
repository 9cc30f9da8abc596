// The engine's side of the table benchmark: the same operations as the SQLite and floor sides.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

void SetEngineBenchFolder(const std::string& folder);
// Frees the tables kept between benchmarks (before a run with another row count).
void ReleaseEngineTables();
// Resident size a loaded table adds, per row, against the bytes of its field values.
struct EngineMemory {
    double bytesPerRow = 0;      // resident size added by the load
    double heapBytesPerRow = 0;  // heap in use added by the load
    double rawBytesPerRow = 0;
};
EngineMemory MeasureEngineMemory();
void EngineAppend(benchmark::State& state);
void EngineIndex(benchmark::State& state);
void EngineSearch(benchmark::State& state);
void EngineScan(benchmark::State& state);
void EngineSave(benchmark::State& state);
// The save's bytes made in memory: the save without writing, syncing the file and its folder.
void EngineSaveToMemory(benchmark::State& state);
void EngineLoad(benchmark::State& state);
// Closing and freeing a loaded table (as a reload or the program's exit does).
void EngineFree(benchmark::State& state);
// Reading the bytes of the engine's table file from disk: the reference for loading it.
void EngineReadFileBytes(benchmark::State& state);
