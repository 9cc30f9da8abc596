// The engine's side of the table benchmark: the same operations as the SQLite and floor sides.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

void SetEngineBenchFolder(const std::string& folder);
void EngineAppend(benchmark::State& state);
void EngineIndex(benchmark::State& state);
void EngineSearch(benchmark::State& state);
void EngineScan(benchmark::State& state);
void EngineSave(benchmark::State& state);
void EngineLoad(benchmark::State& state);
// Reading the bytes of the engine's table file from disk: the reference for loading it.
void EngineReadFileBytes(benchmark::State& state);
