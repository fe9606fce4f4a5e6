// Small helpers every page shares on top of the published "Quelto" object.
(function () {
  if (window.QueltoLib) { return; }

  // Emits the request signal with ctx and resolves with the first emission of the answer
  // signal; rejects when no answer comes within timeoutMs (when given).
  function request(requestSignal, answerSignal, ctx, timeoutMs) {
    return new Promise(function (resolve, reject) {
      var core = window.Quelto;
      if (!core || !core[requestSignal] || !core[answerSignal]) {
        reject(new Error('Quelto does not offer ' + requestSignal + '/' + answerSignal));
        return;
      }
      var done = false;
      function finish() { done = true; core[answerSignal].disconnect(onAnswer); }
      function onAnswer(answer) {
        if (done) { return; }
        finish();
        resolve(answer);
      }
      core[answerSignal].connect(onAnswer);
      if (timeoutMs) {
        setTimeout(function () {
          if (!done) { finish(); reject(new Error('No answer from Quelto')); }
        }, timeoutMs);
      }
      core[requestSignal](ctx);
    });
  }

  // Calls a slot and waits for an answer signal the slot triggers.
  function call(slot, answerSignal, ctx, timeoutMs) {
    return new Promise(function (resolve, reject) {
      var core = window.Quelto;
      if (!core || !core[slot] || !core[answerSignal]) {
        reject(new Error('Quelto does not offer ' + slot + '/' + answerSignal));
        return;
      }
      var done = false;
      function onAnswer(answer) {
        if (done) { return; }
        done = true;
        core[answerSignal].disconnect(onAnswer);
        resolve(answer);
      }
      core[answerSignal].connect(onAnswer);
      if (timeoutMs) {
        setTimeout(function () {
          if (!done) { done = true; core[answerSignal].disconnect(onAnswer); reject(new Error('No answer from Quelto')); }
        }, timeoutMs);
      }
      if (ctx === undefined) { core[slot](); } else { core[slot](ctx); }
    });
  }

  // The language the program speaks, "id" or "en": the controller's read-only "language"
  // property; Indonesian when the controller does not say.
  function language() {
    var core = window.Quelto;
    var said = core && typeof core.language === 'string' ? core.language : '';
    return said || 'id';
  }

  // The texts of the page in the program's language, from tables keyed by language
  // ({ id: {...}, en: {...} }); the Indonesian table stands in for a language it lacks.
  function pickTexts(tables) {
    return tables[language()] || tables.id;
  }

  window.QueltoLib = { request: request, call: call, language: language, pickTexts: pickTexts };
})();
