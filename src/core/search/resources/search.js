// The search of the copy's index pages.  It runs from the file system with
// nothing from the network: the search data are script files beside it
// (search/catalogue.js, w<k>.js, t<k>.js), loaded with <script src> as they
// are needed, each of which hands its strings to one function below.  The
// catalogue says which files there should be and what each one holds, so
// that a file that is missing, cut short or damaged is never used and the
// page says that its search is incomplete.  A query word stands for the
// words of its stem when the copy holds it, else for the words it begins
// (as SearchQuery.h says); the words' endings come with the data, so that
// no stemmer is needed here.  The data come from the site's pages:
// everything shown goes into the page as text, never as markup, and a link
// is made only from a known section and a number.
(function () {
  'use strict';

  var NOT_LETTER = /[^0-9a-z\u0430-\u044f\u0451-\u045c\u045e\u045f\u0491]+/;
  var LETTER = /[0-9a-z\u0430-\u044f\u0451-\u045c\u045e\u045f\u0491]/;
  var MAX_WORD = 64;
  var SHOWN = 100; // matches shown at once, and added by the "more" button
  var WORD_SHIFT = 512;
  var TEXT_SHIFT = 32;
  var DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_';
  var SHORTEST_STEM = 2; // that a query word is taken apart into
  var TEXT = {
    searching: '\u0418\u0449\u0443\u2026',
    found: '\u041d\u0430\u0448\u043b\u043e\u0441\u044c: ',
    foundInSection: '\u041d\u0430\u0448\u043b\u043e\u0441\u044c \u0432 \u044d\u0442\u043e\u043c \u0440\u0430\u0437\u0434\u0435\u043b\u0435: ',
    everywhere: '\u0438\u0441\u043a\u0430\u0442\u044c \u0432\u043e \u0432\u0441\u0435\u0445 \u0440\u0430\u0437\u0434\u0435\u043b\u0430\u0445',
    nothing: '\u041d\u0438\u0447\u0435\u0433\u043e \u043d\u0435 \u043d\u0430\u0448\u043b\u043e\u0441\u044c.',
    more: '\u0415\u0449\u0451 ',
    of: ' \u0438\u0437 ',
    broken: '\u041f\u043e\u0438\u0441\u043a \u043d\u0435\u043f\u043e\u043b\u043d\u044b\u0439: \u0447\u0430\u0441\u0442\u044c \u0435\u0433\u043e \u0444\u0430\u0439\u043b\u043e\u0432 \u043f\u043e\u0431\u0438\u0442\u0430 \u0438\u043b\u0438 \u043f\u0440\u043e\u043f\u0430\u043b\u0430, \u0442\u0430\u043a \u0447\u0442\u043e \u043d\u0430\u0448\u043b\u043e\u0441\u044c \u043d\u0435 \u0432\u0441\u0451. \u041f\u043e\u0447\u0438\u043d\u0438: ',
    noData: '\u041f\u043e\u0438\u0441\u043a\u0430 \u0432 \u044d\u0442\u043e\u0439 \u043a\u043e\u043f\u0438\u0438 \u043d\u0435\u0442. \u0421\u0434\u0435\u043b\u0430\u0439 \u0435\u0433\u043e: ',
    repair: 'kelvo32 --update-library --dir '
  };

  var search = window.kelvoSearch = {};
  var catalogue = null;
  var wordShards = {}; // key: null while loading, false when unusable
  var textShards = {};
  var loadingWords = null;
  var loadingTexts = {};
  var damaged = false; // a file that the catalogue names is missing or not as written

  // The script's own address as the page names it: the copy's folder is
  // the one above its "search/".
  var root = (function () {
    var script = document.currentScript;
    var src = script ? script.getAttribute('src') || '' : '';
    var at = src.lastIndexOf('search/');
    return at >= 0 ? src.substring(0, at) : '';
  })();

  // The normal form of a text, letter for letter (so that places stay):
  // small letters, and "\u0435" for "\u0451".
  function normal(text) {
    var out = '';
    for (var i = 0; i < text.length; ++i) {
      var c = text.charAt(i);
      var lower = c.toLowerCase();
      if (lower.length !== 1) lower = c;
      out += lower === '\u0451' ? '\u0435' : lower;
    }
    return out;
  }

  function words(text) {
    return normal(text).split(NOT_LETTER).filter(function (w) { return w !== ''; })
      .map(function (w) { return w.substring(0, MAX_WORD); });
  }

  function queryWords(query) {
    var seen = [];
    words(query).forEach(function (w) { if (seen.indexOf(w) < 0) seen.push(w); });
    return seen;
  }

  // What the catalogue says a file must hold: FNV-1a over the code units
  // of its strings, a 0 after each (ShardCheck).
  function check(strings) {
    var h = 2166136261;
    for (var s = 0; s < strings.length; ++s) {
      var text = strings[s];
      for (var i = 0; i < text.length; ++i) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
      h = Math.imul(h, 16777619);
    }
    return String(h >>> 0);
  }

  function lines(text) {
    return text === '' ? [] : text.split('\n');
  }

  function isKey(k) {
    return typeof k === 'number' && k >= 0 && k === Math.floor(k) && k < 4194304;
  }

  search.catalogue = function (wordList, textList, sections) {
    if (catalogue || !Array.isArray(wordList) || !Array.isArray(textList) || !Array.isArray(sections)) return;
    var shown = { keys: [], words: Object.create(null), texts: Object.create(null),
      sections: Object.create(null), order: Object.create(null) };
    var entries = function (list, into) {
      list.forEach(function (e) {
        if (Array.isArray(e) && isKey(e[0]) && typeof e[1] === 'number' && typeof e[2] === 'string')
          into[e[0]] = { articles: e[1], check: e[2] };
      });
    };
    entries(wordList, shown.words);
    entries(textList, shown.texts);
    shown.keys = Object.keys(shown.words).map(Number);
    sections.forEach(function (s, i) {
      if (Array.isArray(s) && typeof s[0] === 'string' && typeof s[1] === 'string' && /^[a-z]+$/.test(s[0])) {
        shown.sections[s[0]] = s[1];
        shown.order[s[0]] = i;
      }
    });
    catalogue = shown;
  };

  // Whether a file's strings are what the catalogue says of it.
  function asCatalogued(expected, strings) {
    return expected && expected.check !== '' && lines(strings[0]).length === expected.articles &&
      check(strings) === expected.check;
  }

  search.words = function (key, articles, vocabulary, endings, postings) {
    var strings = [articles, vocabulary, endings, postings];
    if (strings.some(function (s) { return typeof s !== 'string'; })) return;
    if (wordShards[key] !== null) return; // not asked for, or there already
    wordShards[key] = asCatalogued(catalogue.words[key], strings) ? { raw: strings } : false;
  };

  search.texts = function (key, texts) {
    if (typeof texts !== 'string' || textShards[key] !== null) return;
    if (!asCatalogued(catalogue.texts[key], [texts])) {
      textShards[key] = false;
      return;
    }
    var entries = Object.create(null);
    lines(texts).forEach(function (line) {
      var f = line.split('\t');
      if (f.length === 4) entries[f[0] + '/' + f[1]] = f[3];
    });
    textShards[key] = entries;
  };

  function load(src) {
    return new Promise(function (resolve) {
      var script = document.createElement('script');
      script.charset = 'windows-1251';
      script.onload = script.onerror = function () { script.remove(); resolve(); };
      script.src = root + src;
      document.head.appendChild(script);
    });
  }

  function loadWords() {
    if (!loadingWords) {
      loadingWords = load('search/catalogue.js').then(function () {
        if (!catalogue) return;
        return Promise.all(catalogue.keys.map(function (k) {
          wordShards[k] = null;
          return load('search/w' + k + '.js').then(function () {
            // Missing, or cut short so that it never ran.
            if (!wordShards[k]) {
              wordShards[k] = false;
              damaged = true;
            }
          });
        }));
      });
    }
    return loadingWords;
  }

  function loadTexts(key) {
    if (!loadingTexts[key]) {
      textShards[key] = null;
      loadingTexts[key] = load('search/t' + key + '.js').then(function () {
        if (!textShards[key]) {
          textShards[key] = false;
          damaged = true;
        }
      });
    }
    return loadingTexts[key];
  }

  // A shard's strings made into its articles, words, endings and postings, once.
  function prepared(key) {
    var shard = wordShards[key];
    if (!shard) return null;
    if (shard.ready) return shard.ready;
    var raw = shard.raw;
    var articles = lines(raw[0]).map(function (line) {
      var f = line.split('\t');
      if (f.length < 3 || !/^[1-9][0-9]{0,9}$/.test(f[1]) || !(f[0] in catalogue.order)) return null;
      var number = Number(f[1]);
      if (number > 2147483647 || Math.floor(number / WORD_SHIFT) !== key) return null;
      var title = f.slice(2).join('\t');
      return { path: f[0], number: number, title: title, titleWords: words(title) };
    });
    var vocabulary = raw[1] === '' ? [] : raw[1].split(' ');
    var postings = raw[3] === '' ? [] : raw[3].split(' ');
    var endings = [];
    for (var i = 0; i < raw[2].length; ++i) endings.push(DIGITS.indexOf(raw[2].charAt(i)));
    if (vocabulary.length !== postings.length || vocabulary.length !== endings.length) vocabulary = postings = endings = [];
    shard.ready = { articles: articles, vocabulary: vocabulary, endings: endings, postings: postings, places: null };
    return shard.ready;
  }

  function shards() {
    return catalogue.keys.map(prepared).filter(function (shard) { return shard; });
  }

  function places(posting, n, mark) {
    var i, j, v;
    if (posting.charAt(0) === '*') {
      for (i = 1; i < posting.length; ++i) {
        v = DIGITS.indexOf(posting.charAt(i));
        for (j = 0; j < 6 && v > 0; ++j)
          if (v & (1 << j) && (i - 1) * 6 + j < n) mark[(i - 1) * 6 + j] = 1;
      }
      return;
    }
    var width = n <= 64 ? 1 : n <= 4096 ? 2 : 3;
    for (i = 0; i + width <= posting.length; i += width) {
      var place = 0;
      for (j = 0; j < width; ++j) {
        v = DIGITS.indexOf(posting.charAt(i + j));
        place = v < 0 ? n : place * 64 + v;
      }
      if (place < n) mark[place] = 1;
    }
  }

  // What a query word stands for: {typed, stems}; a word matches when it
  // has one of the stems and no more than its ending, or with no stems
  // when it begins with the word typed.
  function standsFor(matcher, word, ending) {
    if (!matcher.stems.length) return word.lastIndexOf(matcher.typed, 0) === 0;
    return matcher.stems.some(function (stem) {
      return word.length - ending === stem.length && word.lastIndexOf(stem, 0) === 0;
    });
  }

  var stemsAndEndings = null;

  function matcherOf(q, all) {
    var matcher = { typed: q, stems: [] };
    var begins = false;
    var isStem = false;
    all.forEach(function (shard) {
      shard.vocabulary.forEach(function (w, i) {
        if (w.lastIndexOf(q, 0) !== 0) return;
        begins = true;
        isStem = isStem || w.length - shard.endings[i] === q.length;
        if (w === q && !matcher.stems.length) matcher.stems.push(q.substring(0, q.length - shard.endings[i]));
      });
    });
    if (matcher.stems.length && isStem && matcher.stems[0] !== q) matcher.stems.push(q);
    if (begins) return matcher;
    // Taken apart into a stem and an ending of the copy's words.
    if (!stemsAndEndings) {
      stemsAndEndings = { stems: new Set(), endings: new Set() };
      all.forEach(function (shard) {
        shard.vocabulary.forEach(function (w, i) {
          var cut = w.length - shard.endings[i];
          stemsAndEndings.stems.add(w.substring(0, cut));
          stemsAndEndings.endings.add(w.substring(cut));
        });
      });
    }
    for (var size = q.length; size >= SHORTEST_STEM; --size)
      if (stemsAndEndings.stems.has(q.substring(0, size)) && stemsAndEndings.endings.has(q.substring(size))) {
        matcher.stems.push(q.substring(0, size));
        break;
      }
    return matcher;
  }

  // A title word's ending, from the shard's words.
  function endingOf(shard, word) {
    if (!shard.places) {
      shard.places = new Map();
      shard.vocabulary.forEach(function (w, i) { shard.places.set(w, i); });
    }
    var at = shard.places.get(word);
    return at === undefined ? -1 : shard.endings[at];
  }

  // The matches of the query (of one section, when given), best first, and
  // for each query word the words of the copy it stands for.
  function find(query, section) {
    var all = shards();
    var matchers = query.map(function (q) { return matcherOf(q, all); });
    var forms = matchers.map(function () { return new Set(); });
    var matches = [];
    all.forEach(function (shard) {
      var n = shard.articles.length;
      var any = new Uint8Array(n);
      var own = new Uint8Array(n);
      var whole = new Uint8Array(n);
      matchers.forEach(function (matcher, which) {
        var inAny = new Uint8Array(n);
        var inOwn = new Uint8Array(n);
        var exact = new Uint8Array(n);
        for (var i = 0; i < shard.vocabulary.length; ++i) {
          var word = shard.vocabulary[i];
          if (!standsFor(matcher, word, shard.endings[i])) continue;
          forms[which].add(word);
          var lists = shard.postings[i].split(',');
          places(lists[0], n, inOwn);
          if (lists.length > 1) places(lists[1], n, inAny);
          if (word === matcher.typed) {
            places(lists[0], n, exact);
            if (lists.length > 1) places(lists[1], n, exact);
          }
        }
        for (var p = 0; p < n; ++p) {
          any[p] += inAny[p] | inOwn[p];
          own[p] += inOwn[p];
          whole[p] += exact[p];
        }
      });
      for (var p = 0; p < n; ++p) {
        var article = shard.articles[p];
        if (any[p] !== matchers.length || !article || (section && article.path !== section)) continue;
        var inTitle = matchers.filter(function (matcher) {
          return article.titleWords.some(function (w) {
            var ending = endingOf(shard, w);
            return ending >= 0 && standsFor(matcher, w, ending);
          });
        }).length;
        matches.push({ article: article, own: own[p], inTitle: inTitle, whole: whole[p] });
      }
    });
    matches.sort(function (a, b) {
      return (b.own - a.own) || (b.inTitle - a.inTitle) || (b.whole - a.whole) ||
        (b.article.number - a.article.number) ||
        (catalogue.order[a.article.path] - catalogue.order[b.article.path]);
    });
    return { matches: matches, forms: forms };
  }

  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function unpack(base64) {
    try {
      var binary = atob(base64);
      var bytes = new Uint8Array(binary.length);
      for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
      var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
      return new Response(stream).arrayBuffer().then(function (buffer) {
        return new TextDecoder('windows-1251').decode(buffer);
      }, function () { return null; });
    } catch (e) {
      return Promise.resolve(null);
    }
  }

  // A short piece of the text where the most query words stand close
  // together (the earliest such), with the words they stand for marked.
  function passage(text, forms, into) {
    var lower = normal(text);
    var places = [];
    var word = new RegExp(LETTER.source + '+', 'g');
    for (var found = word.exec(lower); found && places.length < 5000; found = word.exec(lower)) {
      var w = found[0].substring(0, MAX_WORD);
      for (var which = 0; which < forms.length; ++which)
        if (forms[which].has(w)) {
          places.push([found.index, which, found[0].length]);
          break;
        }
    }
    var first = places.length ? places[0][0] : 0;
    var best = 0;
    for (var i = 0, j = 0; i < places.length; ++i) {
      while (places[j][0] < places[i][0] - 160) ++j;
      var seen = {};
      for (var k = j; k <= i; ++k) seen[places[k][1]] = true;
      var count = Object.keys(seen).length;
      if (count > best) {
        best = count;
        first = places[j][0];
      }
    }
    var start = Math.max(0, first - 80);
    if (start > 0) start = text.indexOf(' ', start) + 1 || start;
    var end = Math.min(text.length, start + 260);
    if (end < text.length) end = text.lastIndexOf(' ', end) > start ? text.lastIndexOf(' ', end) : end;
    if (start > 0) into.appendChild(document.createTextNode('\u2026'));
    var plain = start;
    places.forEach(function (place) {
      if (place[0] < plain || place[0] >= end) return;
      var to = Math.min(place[0] + place[2], end);
      into.appendChild(document.createTextNode(text.substring(plain, place[0])));
      into.appendChild(element('mark', '', text.substring(place[0], to)));
      plain = to;
    });
    into.appendChild(document.createTextNode(text.substring(plain, end)));
    if (end < text.length) into.appendChild(document.createTextNode('\u2026'));
  }

  var results = null;
  var input = null;
  var section = ''; // the section of a section's index, whose articles alone it finds
  var generation = 0;
  var shown = null; // what the results show: {matches, forms, count, list, more, notice}

  // The copy's folder as the command line takes it.
  function folder() {
    var path = location.pathname;
    try {
      path = decodeURIComponent(path);
    } catch (e) {}
    var up = root.split('../').length; // the page itself, and a folder for each "../"
    for (var i = 0; i < up; ++i) path = path.substring(0, path.lastIndexOf('/'));
    if (/^\/[A-Za-z]:/.test(path)) path = path.substring(1).replace(/\//g, '\\');
    if (path === '') path = '/';
    return /[\s"'$`\\]/.test(path) && path.indexOf('"') < 0 ? '"' + path + '"' : path;
  }

  // The line that says the search is incomplete, once, at the top.
  function sayDamaged() {
    if (!damaged || !shown || shown.notice) return;
    shown.notice = element('p', 'notice', TEXT.broken + TEXT.repair + folder());
    results.insertBefore(shown.notice, results.firstChild);
  }

  function address(value, count) {
    if (!value) return '#';
    return '#q=' + encodeURIComponent(value).replace(/%20/g, '+') + (count > SHOWN ? '&n=' + count : '');
  }

  function setAddress(hash) {
    try {
      history.replaceState(null, '', hash);
    } catch (e) {
      location.hash = hash; // a browser that keeps file:// pages from their history
    }
  }

  function showPassages(hits, forms, mine) {
    hits.forEach(function (hit) {
      var key = Math.floor(hit.article.number / TEXT_SHIFT);
      loadTexts(key).then(function () {
        var entries = textShards[key];
        var packed = entries && entries[hit.article.path + '/' + hit.article.number];
        return packed ? unpack(packed) : null;
      }).then(function (text) {
        if (mine !== generation) return;
        if (text) passage(text, forms, hit.passage);
        sayDamaged();
      });
    });
  }

  // The next matches into the list, up to count in all, and the button
  // that adds more.
  function showUpTo(count) {
    var from = shown.count;
    var to = Math.min(shown.matches.length, count);
    var hits = shown.matches.slice(from, to).map(function (match) {
      var a = match.article;
      var item = element('div', 'hit');
      var link = element('a', '', a.title || String(a.number));
      link.href = root + a.path + '/' + a.number + '.html';
      item.appendChild(link);
      item.appendChild(element('span', 'grey', ' \u2014 ' + (catalogue.sections[a.path] || a.path) + ', ' + a.number));
      var text = element('div', 'passage');
      item.appendChild(text);
      shown.list.appendChild(item);
      return { article: a, passage: text };
    });
    shown.count = to;
    var left = shown.matches.length - to;
    if (left > 0) shown.more.textContent = TEXT.more + Math.min(SHOWN, left) + TEXT.of + left;
    else shown.more.remove();
    showPassages(hits, shown.forms, generation);
  }

  function show(found, count) {
    var matches = found.matches;
    results.textContent = '';
    shown = { matches: matches, forms: found.forms, count: 0, notice: null };
    sayDamaged();
    var head = element('p', 'grey', matches.length ? (section ? TEXT.foundInSection : TEXT.found) + matches.length
      : TEXT.nothing);
    if (section) {
      var everywhere = element('a', '', TEXT.everywhere);
      everywhere.href = root + 'index.html' + address(input.value, 0);
      head.appendChild(document.createTextNode(' '));
      head.appendChild(everywhere);
    }
    results.appendChild(head);
    shown.list = element('div', 'hits');
    results.appendChild(shown.list);
    shown.more = element('button', 'more');
    shown.more.type = 'button';
    shown.more.addEventListener('click', function () {
      var next = Math.min(shown.count + SHOWN, shown.matches.length);
      setAddress(address(input.value, next));
      showUpTo(next);
    });
    results.appendChild(shown.more);
    showUpTo(Math.max(SHOWN, count || 0));
  }

  function run(text, count) {
    var mine = ++generation;
    shown = null;
    var query = queryWords(text);
    if (!query.length) {
      results.textContent = '';
      return;
    }
    if (!loadingWords || !catalogue) {
      results.textContent = '';
      results.appendChild(element('p', 'grey', TEXT.searching));
    }
    loadWords().then(function () {
      if (mine !== generation) return;
      if (!catalogue) {
        results.textContent = '';
        results.appendChild(element('p', 'notice', TEXT.noData + TEXT.repair + folder()));
        return;
      }
      show(find(query, section), count);
    });
  }

  // The query and the number of matches shown that the address holds.
  function fromAddress() {
    var found = { q: null, n: 0 };
    location.hash.replace(/^#/, '').split('&').forEach(function (field) {
      if (field.lastIndexOf('q=', 0) === 0 && found.q === null) {
        var value = field.substring(2).replace(/\+/g, ' ');
        try {
          found.q = decodeURIComponent(value);
        } catch (e) {
          found.q = value;
        }
      } else if (/^n=[0-9]{1,7}$/.test(field)) {
        found.n = Number(field.substring(2));
      }
    });
    return found;
  }

  function start() {
    results = document.getElementById('results');
    input = document.getElementById('q');
    if (!results || !input) return;
    section = input.getAttribute('data-section') || '';
    var timer = 0;
    input.addEventListener('input', function () {
      clearTimeout(timer);
      timer = setTimeout(function () {
        setAddress(address(input.value, 0));
        run(input.value, 0);
      }, 120);
    });
    input.addEventListener('focus', function () { loadWords(); });
    window.addEventListener('hashchange', function () {
      var asked = fromAddress();
      if (asked.q !== null && (asked.q !== input.value || (shown && asked.n > shown.count))) {
        input.value = asked.q;
        run(asked.q, asked.n);
      }
    });
    var asked = fromAddress();
    if (asked.q !== null) {
      input.value = asked.q;
      run(asked.q, asked.n);
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
