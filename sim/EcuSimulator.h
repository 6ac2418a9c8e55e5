// EcuSimulator: the counterpart of the ECU for tests, benchmarks and demo
// runs. A libmodbus RTU slave 1 on the master side of a pseudo-terminal; the
// program opens the slave side (PtyPath) like any serial port. Runs on its own
// thread; its accessors are safe to call from any thread.
// (Contract sketch; the sim module fills in the rest.)
#pragma once
