// The search of the copy's index page.  It runs from the file system with
// nothing from the network: the search data are script files beside it
// (search/catalogue.js, w<k>.js, t<k>.js), loaded with <script src> as they
// are needed, each of which hands its strings to one function below.  The
// data come from the site's pages: everything shown goes into the page as
// text, never as markup, and a link is made only from a known section and
// a number.
(function () {
  'use strict';

  var NOT_LETTER = /[^0-9a-z\u0430-\u044f\u0451-\u045c\u045e\u045f\u0491]+/;
  var LETTER = /[0-9a-z\u0430-\u044f\u0451-\u045c\u045e\u045f\u0491]/;
  var MAX_WORD = 64;
  var SHOWN = 100;
  var WORD_SHIFT = 512;
  var TEXT_SHIFT = 32;
  var DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_';
  var TEXT = {
    searching: '\u0418\u0449\u0443\u2026',
    found: '\u041d\u0430\u0448\u043b\u043e\u0441\u044c: ',
    nothing: '\u041d\u0438\u0447\u0435\u0433\u043e \u043d\u0435 \u043d\u0430\u0448\u043b\u043e\u0441\u044c.',
    more: ' \u0438 \u0435\u0449\u0451 ',
    narrow: ' \u2014 \u0443\u0442\u043e\u0447\u043d\u0438 \u0437\u0430\u043f\u0440\u043e\u0441.',
    noData: '\u041f\u043e\u0438\u0441\u043a\u0430 \u0432 \u044d\u0442\u043e\u0439 \u043a\u043e\u043f\u0438\u0438 \u043d\u0435\u0442: \u0437\u0430\u043f\u0443\u0441\u0442\u0438 kelvo32 --update-library.'
  };

  var search = window.kelvoSearch = {};
  var catalogue = null;
  var wordShards = {};
  var textShards = {};
  var loadingWords = null;
  var loadingTexts = {};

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

  search.catalogue = function (keys, sections) {
    if (catalogue || !Array.isArray(keys) || !Array.isArray(sections)) return;
    var shown = { keys: [], sections: Object.create(null), order: Object.create(null) };
    keys.forEach(function (k) {
      if (typeof k === 'number' && k >= 0 && k === Math.floor(k) && k < 4194304) shown.keys.push(k);
    });
    sections.forEach(function (s, i) {
      if (Array.isArray(s) && typeof s[0] === 'string' && typeof s[1] === 'string' && /^[a-z]+$/.test(s[0])) {
        shown.sections[s[0]] = s[1];
        shown.order[s[0]] = i;
      }
    });
    catalogue = shown;
  };

  search.words = function (key, articles, vocabulary, postings) {
    if (typeof articles !== 'string' || typeof vocabulary !== 'string' || typeof postings !== 'string') return;
    if (wordShards[key] !== null) return; // not asked for, or there already
    wordShards[key] = { raw: [articles, vocabulary, postings] };
  };

  search.texts = function (key, texts) {
    if (typeof texts !== 'string' || textShards[key] !== null) return;
    var entries = Object.create(null);
    (texts === '' ? [] : texts.split('\n')).forEach(function (line) {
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
      script.src = src;
      document.head.appendChild(script);
    });
  }

  function loadWords() {
    if (!loadingWords) {
      loadingWords = load('search/catalogue.js').then(function () {
        if (!catalogue) return;
        return Promise.all(catalogue.keys.map(function (k) {
          wordShards[k] = null;
          return load('search/w' + k + '.js');
        }));
      });
    }
    return loadingWords;
  }

  function loadTexts(key) {
    if (!loadingTexts[key]) {
      textShards[key] = null;
      loadingTexts[key] = load('search/t' + key + '.js');
    }
    return loadingTexts[key];
  }

  // A shard's strings made into its articles, words and postings, once.
  function prepared(key) {
    var shard = wordShards[key];
    if (!shard) return null;
    if (shard.ready) return shard.ready;
    var raw = shard.raw;
    var articles = (raw[0] === '' ? [] : raw[0].split('\n')).map(function (line) {
      var f = line.split('\t');
      if (f.length < 3 || !/^[1-9][0-9]{0,9}$/.test(f[1]) || !(f[0] in catalogue.order)) return null;
      var number = Number(f[1]);
      if (number > 2147483647 || Math.floor(number / WORD_SHIFT) !== key) return null;
      var title = f.slice(2).join('\t');
      return { path: f[0], number: number, title: title, titleWords: words(title) };
    });
    var vocabulary = raw[1] === '' ? [] : raw[1].split(' ');
    var postings = raw[2] === '' ? [] : raw[2].split(' ');
    if (vocabulary.length !== postings.length) vocabulary = postings = [];
    shard.ready = { articles: articles, vocabulary: vocabulary, postings: postings };
    return shard.ready;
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

  // The matches of the query, best first.
  function find(query) {
    var matches = [];
    catalogue.keys.forEach(function (key) {
      var shard = prepared(key);
      if (!shard) return;
      var n = shard.articles.length;
      var all = new Uint8Array(n).fill(1);
      var whole = new Uint8Array(n);
      query.forEach(function (q) {
        var any = new Uint8Array(n);
        var exact = new Uint8Array(n);
        for (var i = 0; i < shard.vocabulary.length; ++i) {
          var word = shard.vocabulary[i];
          if (word.lastIndexOf(q, 0) !== 0) continue;
          places(shard.postings[i], n, any);
          if (word === q) places(shard.postings[i], n, exact);
        }
        for (var p = 0; p < n; ++p) {
          all[p] &= any[p];
          whole[p] += exact[p];
        }
      });
      for (var p = 0; p < n; ++p) {
        var article = shard.articles[p];
        if (!all[p] || !article) continue;
        var inTitle = query.filter(function (q) {
          return article.titleWords.some(function (w) { return w.lastIndexOf(q, 0) === 0; });
        }).length;
        matches.push({ article: article, inTitle: inTitle, whole: whole[p] });
      }
    });
    matches.sort(function (a, b) {
      return (b.inTitle - a.inTitle) || (b.whole - a.whole) || (b.article.number - a.article.number) ||
        (catalogue.order[a.article.path] - catalogue.order[b.article.path]);
    });
    return matches;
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

  function beginsWord(normalText, at) {
    return at === 0 || !LETTER.test(normalText.charAt(at - 1));
  }

  // A short piece of the text where the most query words stand close
  // together (the earliest such), with the query words in it marked.
  function passage(text, query, into) {
    var lower = normal(text);
    var places = [];
    query.forEach(function (q, which) {
      for (var at = lower.indexOf(q); at >= 0 && places.length < 5000; at = lower.indexOf(q, at + 1))
        if (beginsWord(lower, at)) places.push([at, which]);
    });
    places.sort(function (a, b) { return a[0] - b[0]; });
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
    for (var i = start; i < end; ++i) {
      if (!LETTER.test(lower.charAt(i)) || !beginsWord(lower, i)) continue;
      var length = 0;
      query.forEach(function (q) {
        if (q.length > length && lower.lastIndexOf(q, i) === i) length = q.length;
      });
      if (!length) continue;
      into.appendChild(document.createTextNode(text.substring(plain, i)));
      into.appendChild(element('mark', '', text.substring(i, Math.min(i + length, end))));
      plain = i = Math.min(i + length, end);
    }
    into.appendChild(document.createTextNode(text.substring(plain, end)));
    if (end < text.length) into.appendChild(document.createTextNode('\u2026'));
  }

  function showPassages(shown, query, isCurrent) {
    shown.forEach(function (hit) {
      var key = Math.floor(hit.article.number / TEXT_SHIFT);
      loadTexts(key).then(function () {
        var entries = textShards[key];
        var packed = entries && entries[hit.article.path + '/' + hit.article.number];
        return packed ? unpack(packed) : null;
      }).then(function (text) {
        if (text && isCurrent()) passage(text, query, hit.passage);
      });
    });
  }

  var results = null;
  var input = null;
  var generation = 0;

  function show(matches, query, current) {
    results.textContent = '';
    if (!matches.length) {
      results.appendChild(element('p', 'grey', TEXT.nothing));
      return;
    }
    var head = TEXT.found + matches.length;
    if (matches.length > SHOWN) head += ' (' + SHOWN + TEXT.more + (matches.length - SHOWN) + TEXT.narrow + ')';
    results.appendChild(element('p', 'grey', head));
    var shown = matches.slice(0, SHOWN).map(function (match) {
      var a = match.article;
      var item = element('div', 'hit');
      var link = element('a', '', a.title || String(a.number));
      link.href = a.path + '/' + a.number + '.html';
      item.appendChild(link);
      item.appendChild(element('span', 'grey', ' \u2014 ' + (catalogue.sections[a.path] || a.path) + ', ' + a.number));
      var text = element('div', 'passage');
      item.appendChild(text);
      results.appendChild(item);
      return { article: a, passage: text };
    });
    showPassages(shown, query, current);
  }

  function run(text) {
    var mine = ++generation;
    var current = function () { return mine === generation; };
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
      if (!current()) return;
      if (!catalogue) {
        results.textContent = '';
        results.appendChild(element('p', 'grey', TEXT.noData));
        return;
      }
      show(find(query), query, current);
    });
  }

  function hashQuery() {
    var fields = location.hash.replace(/^#/, '').split('&');
    for (var i = 0; i < fields.length; ++i) {
      if (fields[i].lastIndexOf('q=', 0) !== 0) continue;
      var value = fields[i].substring(2).replace(/\+/g, ' ');
      try {
        return decodeURIComponent(value);
      } catch (e) {
        return value;
      }
    }
    return null;
  }

  function start() {
    results = document.getElementById('results');
    input = document.getElementById('q');
    if (!results || !input) return;
    var timer = 0;
    input.addEventListener('input', function () {
      clearTimeout(timer);
      timer = setTimeout(function () {
        var value = input.value;
        var hash = value ? '#q=' + encodeURIComponent(value).replace(/%20/g, '+') : '#';
        try {
          history.replaceState(null, '', hash);
        } catch (e) {
          location.hash = hash; // a browser that keeps file:// pages from their history
        }
        run(value);
      }, 120);
    });
    input.addEventListener('focus', function () { loadWords(); });
    window.addEventListener('hashchange', function () {
      var q = hashQuery();
      if (q !== null && q !== input.value) {
        input.value = q;
        run(q);
      }
    });
    var q = hashQuery();
    if (q !== null) {
      input.value = q;
      run(q);
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
