// The extension module tarn._tarn: a model loaded from a file or a text, its blocks and
// settings, parameters set by name, runs and their monitors. The package's Python files build
// the public interface on it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kinds/kinds.h"
#include "kinds/tarn_output_monitor.h"
#include "message_frontend.h"
#include "model/command_history.h"
#include "model/model_check.h"
#include "model/model_sort.h"
#include "model/sim_model.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "model_file/parameter_set.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"

namespace py = pybind11;

namespace tarn {
namespace {

// A model file that cannot be read, and a parameter that cannot be set.
struct ModelFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Reaches Python as ParameterError, a ValueError.
struct ParameterSetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A message as Python shows it: bytes that are not UTF-8 (from a path the caller gave as bytes)
// become \xNN, so the message still names the path instead of failing to decode. Needs the
// interpreter lock.
std::string Printable(const std::string& text) {
  auto decoded = py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace"));
  if (!decoded) throw py::error_already_set();
  return decoded.cast<std::string>();
}

std::vector<std::string> Printable(std::vector<std::string> texts) {
  for (std::string& text : texts) text = Printable(text);
  return texts;
}

// A setting's value as Python holds it: an integer as int, a list of numbers as a tuple, a
// matrix as a tuple of rows.
py::object SettingObject(const SettingValue& value, const SettingDescription* setting) {
  if (const auto* list = std::get_if<std::vector<double>>(&value)) {
    return py::tuple(py::cast(*list));
  }
  if (const auto* matrix = std::get_if<Matrix>(&value)) {
    py::tuple rows(matrix->rows);
    for (std::size_t r = 0; r < matrix->rows; ++r) {
      const auto first = matrix->values.begin() + static_cast<std::ptrdiff_t>(r * matrix->columns);
      rows[r] = py::tuple(py::cast(
          std::vector<double>(first, first + static_cast<std::ptrdiff_t>(matrix->columns))));
    }
    return rows;
  }
  if (setting != nullptr && setting->type == SettingType::kInteger) {
    // Whole and finite: the reader and the limits allow nothing else.
    auto whole = py::reinterpret_steal<py::object>(PyLong_FromDouble(std::get<double>(value)));
    if (!whole) throw py::error_already_set();
    return whole;
  }
  return std::visit([](const auto& v) { return py::cast(v); }, value);
}

py::dict PortsInfo(const PortsDescription& ports, bool inputs) {
  py::list list;
  for (const PortDescription& port : ports.ports) {
    if (inputs) {
      list.append(py::make_tuple(port.name, port.default_value));
    } else {
      list.append(port.name);
    }
  }
  py::dict info;
  info["min"] = ports.minimum;
  info["max"] = ports.maximum;
  info["ports"] = list;
  return info;
}

// Every built-in kind in the palette's order, as plain values.
py::list KindsInfo() {
  py::list kinds;
  for (const KindDescription* kind : Kinds()) {
    py::list settings;
    for (const SettingDescription& setting : kind->settings) {
      py::list choices;
      for (const SettingChoice& choice : setting.choices) choices.append(choice.id);
      py::dict info;
      info["name"] = setting.name;
      info["type"] = SettingTypeName(setting.type);
      info["default"] = SettingObject(setting.default_value, &setting);
      info["label"] = setting.label;
      info["minimum"] = setting.minimum;
      info["maximum"] = setting.maximum;
      info["unit"] = setting.unit;
      info["help"] = setting.help;
      info["choices"] = choices;
      settings.append(info);
    }
    py::dict info;
    info["id"] = kind->id;
    info["code"] = kind->code;
    info["caption"] = kind->caption;
    info["group"] = kind->group;
    info["block_name"] = kind->block_name;
    info["inputs"] = PortsInfo(kind->inputs, true);
    info["outputs"] = PortsInfo(kind->outputs, false);
    info["settings"] = settings;
    info["equation"] = kind->equation;
    info["continuous_states"] = kind->continuous_states;
    info["discrete_states"] = kind->discrete_states;
    info["direct_feedthrough"] = kind->direct_feedthrough;
    kinds.append(info);
  }
  return kinds;
}

// Python's bool or NumPy's.
bool IsFlag(const py::handle& value) {
  return py::isinstance<py::bool_>(value) ||
         py::isinstance(value, py::module_::import("numpy").attr("bool_"));
}

// A Python number as a double; nothing for anything else: a bool, which is a flag, and a str or
// bytes, which float() would read.
std::optional<double> RealOf(const py::handle& value) {
  if (IsFlag(value) || PyNumber_Check(value.ptr()) == 0) return std::nullopt;
  PyObject* number = PyNumber_Float(value.ptr());
  if (number == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  const double real = PyFloat_AsDouble(number);
  Py_DECREF(number);
  return real;
}

// A list, tuple or NumPy array of `dimensions` dimensions.
bool IsSequence(const py::handle& value, int dimensions) {
  if (py::isinstance<py::array>(value)) return value.attr("ndim").cast<int>() == dimensions;
  return dimensions == 1 && (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value));
}

std::vector<double> NumbersOf(const std::string& name, const py::handle& value,
                              const py::handle& whole) {
  std::vector<double> list;
  for (const py::handle entry : value) {
    const std::optional<double> real = RealOf(entry);
    if (!real) {
      throw ParameterSetError("参数“" + name + "”的值中有不是数值的项：" +
                              py::repr(whole).cast<std::string>());
    }
    list.push_back(*real);
  }
  return list;
}

// A matrix from its rows, each a sequence of numbers as long as the others.
Matrix MatrixOf(const std::string& name, const py::handle& value) {
  Matrix matrix;
  for (const py::handle row : value) {
    const std::vector<double> numbers =
        IsSequence(row, 1) ? NumbersOf(name, row, value) : std::vector<double>{};
    if (numbers.empty() || (matrix.rows > 0 && numbers.size() != matrix.columns)) {
      throw ParameterSetError("参数“" + name + "”的矩阵应由等长且不空的行组成：" +
                              py::repr(value).cast<std::string>());
    }
    matrix.columns = numbers.size();
    matrix.values.insert(matrix.values.end(), numbers.begin(), numbers.end());
    ++matrix.rows;
  }
  return matrix;
}

// A Python value as SetParameter takes it: bool (NumPy's too), str, a list, tuple or
// one-dimensional NumPy array of numbers, a sequence of such rows or a two-dimensional array
// (a matrix), or a number.
ParameterValue ParameterValueOf(const std::string& name, const py::object& value) {
  if (IsFlag(value)) return value.attr("__bool__")().cast<bool>();
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (IsSequence(value, 2)) return MatrixOf(name, value);
  if (IsSequence(value, 1)) {
    const bool rows = py::len(value) > 0 && !py::isinstance<py::array>(value) &&
                      IsSequence(value[py::int_(0)], 1);
    if (rows) return MatrixOf(name, value);
    return NumbersOf(name, value, value);
  }
  if (const std::optional<double> real = RealOf(value)) return *real;
  throw ParameterSetError("参数“" + name + "”的值不是数值：" + py::repr(value).cast<std::string>());
}

// A model with its settings; runs, edits and saves of one model take turns, those of separate
// models go on side by side.
class ModelCore {
 public:
  static std::unique_ptr<ModelCore> Load(const std::string& path, const std::string* text) {
    auto core = std::make_unique<ModelCore>();
    MessageFrontend frontend;
    int loaded = 0;
    {
      py::gil_scoped_release unlocked;
      try {
        loaded = text != nullptr ? LoadModelText(frontend, *text, core->model_, core->settings_)
                                 : LoadModelFile(frontend, path, core->model_, core->settings_);
      } catch (const std::bad_alloc&) {
        frontend.ShowMessage(kOutOfMemoryMessage);
      }
    }
    if (loaded == 0) {
      throw ModelFileError(frontend.messages.empty() ? std::string("加载模型文件失败")
                                                     : Printable(frontend.messages.back()));
    }
    core->load_messages_ = Printable(std::move(frontend.messages));
    return core;
  }

  void Save(const std::string& path) {
    std::string reason;
    int saved = 0;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard lock(mutex_);
      saved = SaveModelFile(model_, settings_, path, &reason);
    }
    if (saved == 0) {
      PyErr_SetString(PyExc_OSError, Printable(SaveFailureMessage(path, reason)).c_str());
      throw py::error_already_set();
    }
  }

  py::bytes Text() {
    std::string text;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard lock(mutex_);
      text = ModelFileText(model_, settings_);
    }
    // Returned as bytes because pybind11 would decode a std::string as UTF-8 into a str. The
    // object is made only after the scope has given the interpreter lock back.
    return py::bytes(text);
  }

  // (start, end, step, solver, rtol, atol, max_step), max_step None when there is no limit.
  py::tuple GetSettings() {
    SimSettings s;
    {
      const auto lock = Lock();
      s = settings_;
    }
    const py::object max_step = std::isfinite(s.max_step) ? py::cast(s.max_step) : py::none();
    return py::make_tuple(s.start_time, s.end_time, s.step_time, SolverName(s.solver), s.rtol,
                          s.atol, max_step);
  }

  void SetSettings(double start, double end, double step) {
    py::gil_scoped_release unlocked;
    std::lock_guard lock(mutex_);
    // The times only: the solver and its tolerances stay as the file gave them.
    settings_.start_time = start;
    settings_.end_time = end;
    settings_.step_time = step;
  }

  // Sets "solver", "rtol", "atol" or "max_step" (None: no limit) as the model file would hold
  // it, so that a save writes it; ValueError naming a value that does not fit.
  void SetSolverSetting(const std::string& name, const py::object& value) {
    const std::string shown = py::repr(value).cast<std::string>();
    if (name == "solver") {
      const std::optional<Solver> solver =
          py::isinstance<py::str>(value) ? FindSolver(value.cast<std::string>()) : std::nullopt;
      if (!solver) throw py::value_error("不是已知的求解器（" + SolverNameList() + "）：" + shown);
      const auto lock = Lock();
      settings_.solver = *solver;
      settings_.has_solver = true;
      return;
    }
    using Field = std::pair<double SimSettings::*, bool SimSettings::*>;
    Field field{&SimSettings::max_step, &SimSettings::has_max_step};
    if (name == "rtol") field = {&SimSettings::rtol, &SimSettings::has_rtol};
    if (name == "atol") field = {&SimSettings::atol, &SimSettings::has_atol};
    std::optional<double> real;
    if (name == "max_step" && value.is_none()) {
      real = std::numeric_limits<double>::infinity();
    } else {
      real = RealOf(value);
      if (!real) {
        throw py::value_error(SolverValueCaption(name) + std::string("的值不是数值：") + shown);
      }
      if (const Status fits = CheckSolverValue(name, *real); !fits) {
        throw py::value_error(fits.message());
      }
    }
    const auto lock = Lock();
    settings_.*field.first = *real;
    settings_.*field.second = !value.is_none();
  }

  // Every block in model order, as plain values.
  py::list Blocks() {
    const auto lock = Lock();
    py::list blocks;
    for (const auto& block : model_.components) {
      py::list inputs;
      for (std::size_t i = 0; i < block->inputs().size(); ++i) {
        const ComVariable& input = block->inputs()[i];
        // The first line ending at an input feeds it, as in a run.
        const auto& places = model_.LinesAtInport(block->InputReference(i));
        const std::string source =
            places.empty() ? std::string() : model_.connections[places.front()].outport;
        inputs.append(py::make_tuple(input.name, input.default_value, source));
      }
      py::list outputs;
      for (const ComVariable& output : block->outputs()) outputs.append(output.name);
      py::dict settings;
      for (const Setting& setting : block->Settings()) {
        settings[py::str(setting.name)] = SettingObject(setting.value, setting.description);
      }
      // A user library's block: its parameters, as the file holds them (texts).
      for (const BlockParameter& parameter : block->parameters) {
        settings[py::str(parameter.name)] = parameter.value;
      }
      const Rect& r = block->rect();
      py::dict info;
      info["name"] = block->name();
      info["kind"] = block->type;
      info["rect"] = py::make_tuple(r.left, r.top, r.right, r.bottom);
      info["inputs"] = inputs;
      info["outputs"] = outputs;
      info["settings"] = settings;
      info["dll_path"] = block->dll_path;
      info["function_name"] = block->function_name;
      info["comment"] = block->comment;
      blocks.append(info);
    }
    return blocks;
  }

  void Set(const std::string& name, const py::object& value) {
    const ParameterValue converted = ParameterValueOf(name, value);
    Status set;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard lock(mutex_);
      MessageFrontend frontend;
      set = SetParameter(model_, history_, frontend, name, converted);
      // Scripts have no undo; the history would only grow.
      history_.Clear();
    }
    if (!set) throw ParameterSetError(set.message());
  }

  // Runs the model as the desktop application's run command does, without the interpreter
  // lock: (outcome, steps, messages, monitors, the solver's figures).
  py::tuple Run(const std::string& cwd, const std::string& app_dir) {
    struct Curves {
      std::string name;
      std::vector<std::string> keys;
      std::vector<std::vector<double>> columns;  // the times, then one per key
    };
    MessageFrontend frontend;
    RunOutcome outcome = RunOutcome::Complete;
    std::int64_t steps = 0;
    SolverStats stats;
    std::vector<Curves> monitors;
    {
      py::gil_scoped_release unlocked;
      std::lock_guard lock(mutex_);
      SimDatabase database;
      SimEngine engine(model_, database);
      RunContext context{frontend, app_dir};
      context.base_dir = cwd;
      context.model_dir = model_.folder;
      outcome = RunSimulation(engine, settings_, context);
      steps = engine.steps_done;
      stats = engine.stats;
      try {
        for (const auto& block : model_.components) {
          auto* monitor = dynamic_cast<Tarn_output_monitor*>(block.get());
          if (monitor == nullptr) continue;
          Curves curves{monitor->name(), {}, {}};
          MonitorRecord& record = monitor->record;
          std::unordered_map<std::string, int> seen{{"time", 1}};
          const std::size_t count = std::min(record.curve_count(), monitor->inputs().size());
          for (std::size_t i = 0; i < count; ++i) {
            std::string key = monitor->ColumnName(i);
            if (const int n = ++seen[key]; n > 1) key += "#" + std::to_string(n);
            curves.keys.push_back(std::move(key));
          }
          const std::size_t size = record.size();
          curves.columns.resize(count + 1);
          curves.columns[0].resize(size);
          for (std::size_t s = 0; s < size; ++s) curves.columns[0][s] = record.Time(s);
          for (std::size_t c = 0; c < count; ++c) {
            auto& column = curves.columns[c + 1];
            column.resize(size);
            for (std::size_t s = 0; s < size; ++s) column[s] = record.Value(c, s);
          }
          // The arrays hold the samples now; the record would only keep a second copy.
          record.Reset(record.curve_count());
          monitors.push_back(std::move(curves));
        }
      } catch (const std::bad_alloc&) {
        monitors.clear();
        frontend.ShowMessage(kOutOfMemoryMessage);
        if (outcome == RunOutcome::Complete) outcome = RunOutcome::FinishFailed;
      }
    }
    py::dict result;
    for (auto& curves : monitors) {
      py::dict columns;
      for (std::size_t c = 0; c < curves.columns.size(); ++c) {
        auto* owned = new std::vector<double>(std::move(curves.columns[c]));
        py::capsule free_when_done(owned,
                                   [](void* p) { delete static_cast<std::vector<double>*>(p); });
        py::array_t<double> array(static_cast<py::ssize_t>(owned->size()), owned->data(),
                                  free_when_done);
        columns[py::str(c == 0 ? std::string("time") : curves.keys[c - 1])] = array;
      }
      result[py::str(curves.name)] = columns;
    }
    const char* outcome_name = "complete";
    switch (outcome) {
      case RunOutcome::Complete:
        break;
      case RunOutcome::InitFailed:
        outcome_name = "init_failed";
        break;
      case RunOutcome::RunFailed:
        outcome_name = "run_failed";
        break;
      case RunOutcome::FinishFailed:
        outcome_name = "finish_failed";
        break;
    }
    py::dict solver;
    solver["solver"] = SolverName(stats.solver);
    solver["accepted"] = stats.accepted;
    solver["rejected"] = stats.rejected;
    solver["min_step"] = stats.min_step;
    solver["rhs_evaluations"] = stats.rhs_evaluations;
    return py::make_tuple(outcome_name, steps, Printable(std::move(frontend.messages)), result,
                          solver);
  }

  // Names of the monitor blocks, in model order.
  std::vector<std::string> MonitorNames() {
    const auto lock = Lock();
    std::vector<std::string> names;
    for (const auto& block : model_.components) {
      if (dynamic_cast<const Tarn_output_monitor*>(block.get()) != nullptr) {
        names.push_back(block->name());
      }
    }
    return names;
  }

  // Whether a parameter name stands for something in the model; the reason when not.
  std::string CheckParameter(const std::string& name) {
    const auto lock = Lock();
    Parameter parameter;
    return FindParameter(model_, name, parameter).message();
  }

  // The model check's findings in its order: (kind, block names, text).
  py::list Check() {
    const auto lock = Lock();
    py::list findings;
    for (const Finding& finding : CheckModel(model_, settings_.solver)) {
      py::list names;
      for (const std::size_t b : finding.blocks) names.append(model_.components[b]->name());
      findings.append(py::make_tuple(FindingKindName(finding.kind), names, finding.text));
    }
    return findings;
  }

  // Puts the blocks in signal-flow order; whether they moved.
  bool Sort() {
    py::gil_scoped_release unlocked;
    std::lock_guard lock(mutex_);
    const bool moved = SortBySignalFlow(model_, history_);
    history_.Clear();  // scripts have no undo
    return moved;
  }

  // Read without the mutex: the list is filled in Load before the object is handed out and does
  // not change afterwards.
  const std::vector<std::string>& load_messages() const { return load_messages_; }

 private:
  // Waits for the model without the interpreter lock, which the caller holds again afterwards:
  // nobody waits for the model while holding the interpreter.
  std::unique_lock<std::mutex> Lock() {
    // The returned lock is taken before `unlocked` is destroyed, so the caller gets the
    // interpreter back while already holding the model. That cannot deadlock as long as every
    // method gives up the interpreter before it waits for the mutex; a new method must do the
    // same.
    py::gil_scoped_release unlocked;
    return std::unique_lock(mutex_);
  }

  SimModel model_;
  SimSettings settings_;
  // Passed to the edit functions that require a history, and emptied after each edit.
  CommandHistory history_;
  std::vector<std::string> load_messages_;
  // Guards the model, its settings and the history.
  std::mutex mutex_;
};

}  // namespace
}  // namespace tarn

PYBIND11_MODULE(_tarn, m) {
  using tarn::ModelCore;
  m.doc() = "tarn's model layer: load, edit, save and run block-diagram models.";
  py::register_exception<tarn::ModelFileError>(m, "ModelError", PyExc_Exception);
  py::register_exception<tarn::ParameterSetError>(m, "ParameterError", PyExc_ValueError);

  m.def("kinds", &tarn::KindsInfo);

  py::class_<ModelCore>(m, "ModelCore")
      .def_static(
          "load_file", [](const std::string& path) { return ModelCore::Load(path, nullptr); },
          py::arg("path"))
      .def_static(
          "load_text",
          [](const py::bytes& text) {
            const std::string bytes = text;
            return ModelCore::Load("", &bytes);
          },
          py::arg("text"))
      .def("save", &ModelCore::Save, py::arg("path"))
      .def("text", &ModelCore::Text)
      .def("get_settings", &ModelCore::GetSettings)
      .def("set_settings", &ModelCore::SetSettings)
      .def("set_solver_setting", &ModelCore::SetSolverSetting, py::arg("name"), py::arg("value"))
      .def("blocks", &ModelCore::Blocks)
      .def("set", &ModelCore::Set, py::arg("name"), py::arg("value"))
      .def("run", &ModelCore::Run, py::arg("cwd"), py::arg("app_dir"))
      .def("monitor_names", &ModelCore::MonitorNames)
      .def("check_parameter", &ModelCore::CheckParameter, py::arg("name"))
      .def("check", &ModelCore::Check)
      .def("sort", &ModelCore::Sort)
      .def_property_readonly("load_messages", &ModelCore::load_messages);
}
