# Qor 2019 — build, run and test on a Debian machine.
#   make run    installs what is missing, builds, starts the program
#   make test   installs what is missing, builds, runs the tests
#   make package  builds the Debian package qor2019_*.deb

BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake make g++ qt6-base-dev libqt6sql6-sqlite libsqlite3-dev libqt6sql6-psql qpdf poppler-utils fonts-dejavu-core qt6-translations-l10n

.PHONY: all deps build run test test-pg bench package clean

all: build

# Installs the Debian packages that are missing; when that is not possible,
# says exactly what to install and stops.
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Pacchetti mancanti:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then SUDO="sudo"; else SUDO="none"; fi; \
	  if [ "$$SUDO" = none ] || ! command -v apt-get >/dev/null; then \
	    echo "Impossibile installarli automaticamente. Eseguire come amministratore:"; \
	    echo "  apt-get install$$missing"; exit 1; \
	  fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq$$missing >/dev/null || { \
	    echo "Installazione non riuscita. Eseguire come amministratore:"; echo "  apt-get install$$missing"; exit 1; }; \
	fi

# ccache, when the machine has it, makes rebuilds of other checkouts cheap.
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "Nessuno schermo disponibile (DISPLAY non impostata): impossibile avviare l'interfaccia grafica."; \
	  echo "Usare la riga di comando: $(BUILD)/qor --help"; exit 1; fi
	$(BUILD)/qor

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	$(BUILD)/bench/qor_bench
	$(BUILD)/bench/exchange_bench
	$(BUILD)/bench/verify_bench
	$(BUILD)/bench/store_bench 10000
	$(BUILD)/bench/startup_bench
	$(BUILD)/bench/takeover_bench 1000
	$(BUILD)/bench/scale_bench 1000 10000 100000
	$(BUILD)/bench/elenco_bench 10000

# The Debian package qor2019_*.deb, in the build folder.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)

# Runs the PostgreSQL test against a local server (installs and starts one).
PG_URL ?= postgresql://qor:qor@127.0.0.1:5432/qortest
test-pg: build
	@dpkg-query -W -f='$${Status}' postgresql 2>/dev/null | grep -q "install ok installed" || \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq postgresql >/dev/null
	@pg_ctlcluster $$(ls /etc/postgresql | tail -1) main start 2>/dev/null || true
	@su postgres -c "psql -tc \"SELECT 1 FROM pg_roles WHERE rolname='qor'\"" | grep -q 1 || \
	  su postgres -c "psql -c \"CREATE USER qor WITH PASSWORD 'qor'\""
	@su postgres -c "psql -tc \"SELECT 1 FROM pg_database WHERE datname='qortest'\"" | grep -q 1 || \
	  su postgres -c "psql -c 'CREATE DATABASE qortest OWNER qor'"
	cd $(BUILD) && QOR_TEST_PG_URL=$(PG_URL) ctest --output-on-failure -R postgres
